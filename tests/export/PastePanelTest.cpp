// The paste panel: what each phase shows, the shortcut hint's keys, and the
// window's showing, hiding and place.

#include "ExportTestApp.h"
#include "PasteFakes.h"

#include "export/PastePanel.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

namespace quorva {
namespace {

using Phase = PasteQueue::Phase;
using Kind = Phase::Kind;
using Button = PastePanelContent::Button;

TEST(ShortcutHint, SplitsLeadingModifierSymbolsIntoLinuxKeys)
{
    struct Case {
        std::string text;
        std::vector<HintKey> keys;
        std::string display;
    };
    const Case cases[] = {
        {"⌃⌥⌘V", {{"Ctrl", "Ctrl"}, {"Alt", "Alt"}, {"Super", "Super"}, {"V", "V"}}, "Ctrl+Alt+Super+V"},
        {"⌃⌥⇧⌘F5", {{"Ctrl", "Ctrl"}, {"Alt", "Alt"}, {"Shift", "Shift"}, {"Super", "Super"}, {"F5", "F5"}},
         "Ctrl+Alt+Shift+Super+F5"},
        {"F12", {{"F12", "F12"}}, "F12"},
        {"⌃", {{"Ctrl", "Ctrl"}}, "Ctrl"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shortcutHintKeys(c.text), c.keys);
        EXPECT_EQ(shortcutDisplayText(c.text), c.display);
    }
}

TEST(PastePanelContentTable, EachPhaseShowsItsTitleDetailAndButtons)
{
    const auto ready = pastePanelContent(Phase::of(Kind::ready), 5, "⌃⌥⌘V");
    EXPECT_EQ(ready.title, "Steps are ready to paste");
    EXPECT_TRUE(ready.shortcutHint);
    EXPECT_EQ(ready.buttons, (std::vector<Button>{Button::close}));
    EXPECT_EQ(ready.closeHelp, "Hide this window. Ctrl+Alt+Super+V still pastes the guide for 15 minutes.");
    EXPECT_FALSE(pastePanelContent(Phase::of(Kind::ready), 5, "").shortcutHint);

    const auto preparing = pastePanelContent(Phase::of(Kind::preparing), 0, "⌃⌥⌘V");
    EXPECT_EQ(preparing.title, "Preparing screenshots…");
    EXPECT_EQ(preparing.buttons, (std::vector<Button>{Button::cancel}));
    EXPECT_FALSE(preparing.detail);

    const auto pasting = pastePanelContent(Phase::pasting(2), 5, "⌃⌥⌘V");
    EXPECT_EQ(pasting.detail, "Keep this window in front. Press Esc to stop.");
    EXPECT_EQ(pasting.progress, std::make_pair(std::size_t(2), std::size_t(5)));
    EXPECT_EQ(pasting.buttons, (std::vector<Button>{Button::stop}));
    EXPECT_EQ(pastePanelContent(Phase::pasting(0), 0, "").progress->second, 1u);
    EXPECT_EQ(pastePanelContent(Phase::pasting(0), 1, "").progress->second, 1u);

    const auto stopped = pastePanelContent(Phase::stopped(4, "Stopped"), 9, "⌃⌥⌘V");
    EXPECT_EQ(stopped.title, "Stopped");
    EXPECT_EQ(stopped.tint, PastePanelContent::Tint::orange);
    EXPECT_EQ(stopped.detail, "4 of 9 pasted. Click back where it stopped, then press Continue or Ctrl+Alt+Super+V.");
    EXPECT_EQ(stopped.buttons, (std::vector<Button>{Button::resume, Button::close}));
    EXPECT_EQ(pastePanelContent(Phase::stopped(0, "x"), 1, "").detail,
              "0 of 1 pasted. Click back where it stopped, then press Continue or .");

    const auto finished = pastePanelContent(Phase::of(Kind::finished), 3, "");
    EXPECT_EQ(finished.title, "Pasted");
    EXPECT_EQ(finished.tint, PastePanelContent::Tint::green);
    EXPECT_TRUE(finished.buttons.empty());
    EXPECT_TRUE(pastePanelContent(Phase::of(Kind::idle), 0, "").title.empty());

    // What the target did not take is said, and the panel stays to say it.
    const auto textOnly = pastePanelContent(Phase::finished(3, 0), 7, "⌃⌥⌘V");
    EXPECT_EQ(textOnly.title, "Pasted without the pictures");
    EXPECT_EQ(textOnly.tint, PastePanelContent::Tint::orange);
    EXPECT_EQ(textOnly.detail, "That window takes text only, so the 3 step pictures weren’t pasted. To keep them, "
                               "paste into a page or document that takes pictures, or download the guide as a PDF "
                               "or an HTML page.");
    EXPECT_EQ(textOnly.buttons, (std::vector<Button>{Button::close}));
    EXPECT_NE(pastePanelContent(Phase::finished(1, 0), 3, "").detail->find("the step picture wasn’t pasted"),
              std::string::npos);
    const auto partly = pastePanelContent(Phase::finished(1, 2), 5, "");
    EXPECT_EQ(partly.title, "Not everything was pasted");
    EXPECT_EQ(partly.detail, "3 of 5 pieces weren’t taken by that window. Click where the guide should go, then "
                             "choose Copy for Markdown again.");
    EXPECT_EQ(partly.buttons, (std::vector<Button>{Button::close}));
}

class PastePanelWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApplication(); }
    test::ManualPasteClock clock;
    test::FakeClipboard clipboard;
    test::FakeDesktop desktop{clock, clipboard};
    PastePanel panel;
    std::unique_ptr<PasteQueue> queue;

    void SetUp() override
    {
        PasteQueue::Services services;
        services.clock = &clock;
        services.desktop = &desktop;
        services.clipboard = &clipboard;
        services.panel = &panel;
        queue = std::make_unique<PasteQueue>(services);
        queue->setShortcutText("⌃⌥⌘V");
    }
    void TearDown() override { panel.hide(); }

    // Where the window stands once its moves are handled: at `expected`, or
    // wherever it is when a generous deadline passes.
    static QPoint settledPlace(QWidget* window, QPoint expected)
    {
        QElapsedTimer timer;
        timer.start();
        while (window->pos() != expected && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return window->pos();
    }

    // Drags the panel by its body: pressed at `from` (inside it), moved to the global point `to`.
    void dragView(QPoint from, QPoint to)
    {
        QWidget* view = panel.view();
        const QPoint globalFrom = view->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(globalFrom), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(view->mapFromGlobal(to)), QPointF(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(view->mapFromGlobal(to)), QPointF(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &release);
    }
};

TEST_F(PastePanelWindow, ShowsAtTheTopCentreAndFollowsTheQueue)
{
    queue->prepare([] { return std::optional<ClipSet>(test::sampleClips(2, false)); });
    QWidget* window = panel.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 380);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->pos(), QPoint(area.x() + area.width() / 2 - 190, area.top() + 40));
    EXPECT_EQ(panel.view()->content().title, "Preparing screenshots…");
    EXPECT_TRUE(panel.view()->button(Button::cancel)->isVisibleTo(window));

    clock.advance(0.05);
    EXPECT_EQ(panel.view()->content().title, "Steps are ready to paste");
    EXPECT_FALSE(panel.view()->button(Button::cancel)->isVisibleTo(window));
    auto* hint = window->findChild<QWidget*>("shortcutHint");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->findChildren<QLabel*>("keyCap").size(), 4);
    EXPECT_EQ(hint->accessibleName(), "Paste shortcut: Ctrl Alt Super V");
    const QPixmap ready = window->grab();
    EXPECT_EQ(ready.width(), 380);
    EXPECT_GT(ready.height(), hint->height() + 100) << "room for the wordmark, title, detail, hint and button";
    ready.save(test::screenshotPath("paste-panel-ready.png"));

    // A busy window manager's stale geometry sent it to the corner: it goes back.
    const QPoint topCentre(area.x() + area.width() / 2 - 190, area.top() + 40);
    window->move(0, 0);
    EXPECT_EQ(settledPlace(window, topCentre), topCentre);

    // A panel the user dragged stays there, also when shown again.
    const QPoint dragged(100, 300);
    dragView(QPoint(10, 10), dragged + QPoint(10, 10));
    EXPECT_EQ(settledPlace(window, dragged), dragged);
    panel.show(*queue);
    EXPECT_EQ(settledPlace(window, dragged), dragged);
    window->move(0, 0);
    EXPECT_EQ(settledPlace(window, dragged), dragged);

    // Close hides the panel; the queue stays armed.
    panel.view()->button(Button::close)->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(queue->isArmed());
    panel.show(*queue);
    EXPECT_EQ(window->pos(), QPoint(area.x() + area.width() / 2 - 190, area.top() + 40));

    // Cancel while preparing disarms and hides.
    queue->prepare([] { return std::optional<ClipSet>(test::sampleClips(1, false)); });
    panel.view()->button(Button::cancel)->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
}

// Closing the panel that says what a finished paste left lets the set go.
TEST_F(PastePanelWindow, CloseAfterAPasteThatLeftThePicturesDisarms)
{
    desktop.takesPictures = false;
    queue->prepare([] { return std::optional<ClipSet>(test::sampleClips(1, true)); });
    clock.advance(0.05);
    queue->startPasting();
    clock.advance(30);
    ASSERT_EQ(queue->phase(), Phase::finished(1, 0));
    ASSERT_TRUE(panel.window()->isVisible());
    QPushButton* close = panel.view()->button(Button::close);
    EXPECT_FALSE(close->isHidden());
    // The window grew with the longer text: the button is inside it, not cut off.
    QCoreApplication::processEvents();
    const QRect inWindow(close->mapTo(panel.window(), QPoint(0, 0)), close->size());
    EXPECT_TRUE(panel.window()->rect().contains(inWindow))
        << "window " << panel.window()->height() << " high, button at " << inWindow.y() << "+" << inWindow.height();
    panel.view()->button(Button::close)->click();
    EXPECT_EQ(queue->phase(), Phase::of(Kind::idle));
    EXPECT_FALSE(queue->clips());
    EXPECT_FALSE(panel.window()->isVisible());
}

TEST_F(PastePanelWindow, CloseDoesNothingWhilePasting)
{
    queue->prepare([] { return std::optional<ClipSet>(test::sampleClips(3, false)); });
    clock.advance(0.05);
    desktop.readDelay.reset();
    queue->startPasting();
    clock.advance(0.1);
    ASSERT_TRUE(queue->phase().is(Kind::pasting));
    panel.view()->close();
    EXPECT_TRUE(panel.window()->isVisible());
    panel.view()->button(Button::stop)->click();
    clock.advance(10);
    EXPECT_EQ(queue->phase(), Phase::stopped(1, "Stopped"));
    EXPECT_EQ(panel.view()->content().buttons, (std::vector<Button>{Button::resume, Button::close}));
    EXPECT_FALSE(panel.view()->button(Button::resume)->isHidden());
}

} // namespace
} // namespace quorva
