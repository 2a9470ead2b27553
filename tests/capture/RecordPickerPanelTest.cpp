// Widget tests of the record picker and the tray menu; built when the
// capture library links Qt Widgets.
#ifdef QT_WIDGETS_LIB

#include "ControlsFakes.h"
#include "ControlsTestApp.h"

#include "capture/MenuBarExtra.h"
#include "capture/RecordPickerCards.h"
#include "capture/RecordPickerPanel.h"
#include "capture/RecordPickerView.h"

#include <QKeyEvent>

#include <algorithm>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quorva {
namespace {

using test::FakePickerSource;
using test::makeWindow;

TEST(RecordPickerLayout, WindowsAreaHeight)
{
    const auto anchored = RecordPickerMetrics::anchored();
    const auto free = RecordPickerMetrics::free();
    const std::tuple<RecordPickerMetrics, int, double> cases[] = {
        {anchored, 0, 114}, {anchored, 1, 114}, {anchored, 3, 114}, {anchored, 4, 230}, {anchored, 6, 230},
        {anchored, 7, 248}, {free, 1, 118},     {free, 5, 238},     {free, 9, 256},
    };
    for (const auto& [metrics, count, height] : cases)
        EXPECT_DOUBLE_EQ(windowsAreaHeight(metrics, count), height) << metrics.columns << " columns, " << count;
}

TEST(RecordPickerLayout, Placement)
{
    const PickerRect visible{0, 30, 1920, 1050};
    EXPECT_EQ(placePicker(visible, 600, 400, false), (PickerRect{660, 90, 600, 400}));
    EXPECT_EQ(placePicker(visible, 500, 400, true), (PickerRect{710, 355, 500, 400}));
    // Too large: cut to the area less 40, then kept 20 from the edges.
    EXPECT_EQ(placePicker({0, 0, 500, 300}, 600, 400, false), (PickerRect{20, 20, 460, 260}));
    EXPECT_EQ(placePicker({100, 0, 640, 480}, 600, 460, false), (PickerRect{120, 20, 600, 440}));
}

class PickerWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::ensureWidgetApplication())
            GTEST_SKIP() << "another test of this process made a non-widget application";
        source->content.displays = {{1, {0, 0, 1920, 1080}}};
        source->screenList = {{1, "Virtual-1", {0, 0, 1920, 1080}}};
        source->content.windows = {makeWindow(30, 800, 600, "Inbox", "Mail"), makeWindow(31, 640, 480, "Notes", "Editor"),
                                   makeWindow(32, 500, 400, "Shell", "Terminal")};
        source->active = 777;
    }

    std::shared_ptr<FakePickerSource> source = std::make_shared<FakePickerSource>();
    std::vector<RecordTarget> picks;
    int cancels = 0;

    std::unique_ptr<RecordPickerPanel> makePanel()
    {
        auto s = source;
        return std::make_unique<RecordPickerPanel>([s] { return s; },
                                                   [](std::function<void()> work) { work(); });
    }
    void open(RecordPickerPanel& panel, bool attach = false, QWidget* library = nullptr)
    {
        panel.show(attach, library, "⌃⌥⌘R", [this](RecordTarget t) { picks.push_back(t); }, [this] { ++cancels; });
        ASSERT_TRUE(test::processEventsUntil([&] { return panel.model() && panel.model()->isFinished(); }));
        QCoreApplication::processEvents();
    }
};

TEST_F(PickerWidgets, FreePanelShowsDisplaysAndWindows)
{
    auto panel = makePanel();
    open(*panel);
    ASSERT_TRUE(panel->isOpen());
    EXPECT_FALSE(panel->isAnchored());
    auto* view = panel->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->width(), 600);
    EXPECT_EQ(view->metrics().columns, 4);
    EXPECT_EQ(view->screensCaption()->text(), "SCREEN");
    ASSERT_EQ(view->screenCards().size(), 1u);
    EXPECT_EQ(view->screenCards()[0]->accessibleName(), "Record the entire screen");
    EXPECT_EQ(view->windowCountLabel()->text(), "3 open");
    ASSERT_EQ(view->windowCards().size(), 3u);
    EXPECT_EQ(view->windowCards()[1]->accessibleName(), "Record Editor: Notes");
    EXPECT_EQ(view->windowsArea()->height(), 118);
}

// A window that can't be pictured (covered, with no compositor) shows its
// icon and title in its card, not a spinner that never ends.
TEST_F(PickerWidgets, AWindowWithoutAPictureShowsItsIconAndTitle)
{
    source->failingCaptures = {31};
    auto panel = makePanel();
    open(*panel);
    auto* view = panel->view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->windowCards().size(), 3u);
    const auto thumbOf = [&](std::size_t card) { return view->windowCards()[card]->findChild<Thumbnail*>(); };
    ASSERT_TRUE(thumbOf(1) && thumbOf(0));
    EXPECT_TRUE(thumbOf(1)->showsStandIn());
    EXPECT_EQ(thumbOf(1)->accessibleDescription(), "Notes");
    EXPECT_FALSE(thumbOf(0)->showsStandIn());
    EXPECT_TRUE(thumbOf(0)->image().has_value());
    view->adjustSize();
    if (const char* folder = std::getenv("QUORVA_TEST_SHOTS"))
        view->grab().save(QString::fromUtf8(folder) + "/picker-stand-in.png");
}

// A name too long for its card ends with an ellipsis, not cut mid-letter.
TEST_F(PickerWidgets, LongApplicationNamesEndWithAnEllipsis)
{
    source->content.windows = {makeWindow(30, 800, 600, "Calculator", "gnome-calculator-with-a-long-name"),
                               makeWindow(31, 640, 480, "Notes", "Editor")};
    auto panel = makePanel();
    open(*panel);
    auto* view = panel->view();
    ASSERT_NE(view, nullptr);
    view->adjustSize();
    QCoreApplication::processEvents();
    QList<ElidingLabel*> names;
    for (auto* label : view->findChildren<ElidingLabel*>("windowCardApp"))
        names << label;
    ASSERT_EQ(names.size(), 2);
    std::sort(names.begin(), names.end(), [](auto* a, auto* b) { return a->text() < b->text(); });
    ElidingLabel* longName = names[1];
    ASSERT_EQ(longName->text(), "gnome-calculator-with-a-long-name");
    EXPECT_LT(longName->width(), longName->fontMetrics().horizontalAdvance(longName->text()));
    EXPECT_TRUE(longName->shownText().endsWith(QChar(0x2026))) << longName->shownText().toStdString();
    EXPECT_TRUE(longName->shownText().startsWith("gnome-calc"));
    EXPECT_EQ(longName->toolTip(), longName->text());
    EXPECT_EQ(names[0]->shownText(), "Editor"); // a short name stays whole
}

TEST_F(PickerWidgets, PickingAWindowAnswersItWithoutReactivating)
{
    auto panel = makePanel();
    open(*panel);
    panel->view()->windowCards()[2]->click();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], RecordTarget::window(32));
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(source->activated.empty());
    EXPECT_EQ(cancels, 0);
}

TEST_F(PickerWidgets, PickingADisplayReactivatesThePreviousWindow)
{
    auto panel = makePanel();
    open(*panel);
    panel->view()->screenCards()[0]->click();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], RecordTarget::display(1));
    EXPECT_EQ(source->activated, std::vector<std::uint32_t>{777});
}

TEST_F(PickerWidgets, EscapeCancelsOnce)
{
    auto panel = makePanel();
    open(*panel);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->window(), &escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(source->activated, std::vector<std::uint32_t>{777});
    EXPECT_TRUE(picks.empty());
}

TEST_F(PickerWidgets, CancelAndCloseButtonsCancel)
{
    auto panel = makePanel();
    open(*panel);
    panel->view()->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    open(*panel);
    panel->view()->closeButton()->click();
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(PickerWidgets, ReopeningDropsTheFirstPanelWithoutItsCancel)
{
    auto panel = makePanel();
    open(*panel);
    int firstCancels = 0;
    panel->show(false, nullptr, "⌃⌥⌘R", [](RecordTarget) {}, [&] { ++firstCancels; });
    open(*panel);
    EXPECT_EQ(firstCancels, 0);
    panel->cancel();
    EXPECT_EQ(firstCancels, 0);
    EXPECT_EQ(cancels, 1);
}

TEST_F(PickerWidgets, AnchoredToAVisibleLibraryWindow)
{
    QWidget library;
    library.resize(900, 700);
    library.show();
    auto panel = makePanel();
    open(*panel, true, &library);
    EXPECT_TRUE(panel->isAnchored());
    EXPECT_EQ(panel->view()->width(), 500);
    EXPECT_EQ(panel->view()->metrics().columns, 3);
    panel->close(false);
    library.hide();
    open(*panel, true, &library);
    EXPECT_FALSE(panel->isAnchored());
    EXPECT_EQ(panel->view()->width(), 600);
}

TEST_F(PickerWidgets, TwoDisplaysAndNoWindows)
{
    source->content.displays.push_back({2, {1920, 0, 1280, 1024}});
    source->screenList.push_back({2, "DP-2", {1920, 0, 1280, 1024}});
    source->content.windows.clear();
    auto panel = makePanel();
    open(*panel);
    auto* view = panel->view();
    EXPECT_EQ(view->screensCaption()->text(), "SCREENS");
    ASSERT_EQ(view->screenCards().size(), 2u);
    EXPECT_EQ(view->screenCards()[1]->accessibleName(), "Record DP-2");
    EXPECT_EQ(view->windowCountLabel()->text(), "0 open");
    ASSERT_NE(view->emptyLabel(), nullptr);
    EXPECT_EQ(view->emptyLabel()->text().toStdString(), pickerText::emptyWindows);
    EXPECT_EQ(view->windowsArea(), nullptr);
}

TEST_F(PickerWidgets, RefusedListingShowsOnlyTheSentence)
{
    source->refuse = true;
    auto panel = makePanel();
    open(*panel);
    auto* view = panel->view();
    ASSERT_NE(view->errorLabel(), nullptr);
    EXPECT_EQ(view->errorLabel()->text().toStdString(), RecordPickerModel::listingError);
    EXPECT_TRUE(view->screenCards().empty());
    EXPECT_EQ(view->screensCaption(), nullptr);
    panel->view()->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
}

TEST_F(PickerWidgets, LoadingShowsADisabledPlaceholderCard)
{
    std::vector<std::function<void()>> pending; // the listing never finishes
    RecordPickerModel model(source, [&](std::function<void()> work) { pending.push_back(std::move(work)); });
    model.load();
    RecordPickerView view(&model, RecordPickerMetrics::free(), "⌃⌥⌘R", [this](RecordTarget t) { picks.push_back(t); },
                          [] {});
    std::vector<PickerCard*> cards;
    for (auto* child : view.findChildren<QWidget*>()) {
        if (auto* card = dynamic_cast<PickerCard*>(child))
            cards.push_back(card);
    }
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_FALSE(cards[0]->isEnabled());
    cards[0]->setHovered(true);
    EXPECT_FALSE(cards[0]->isHovered());
    cards[0]->click();
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(view.windowCountLabel(), nullptr);
}

TEST_F(PickerWidgets, HoverTurnsTheBadgeBlue)
{
    auto panel = makePanel();
    open(*panel);
    auto* card = panel->view()->screenCards()[0];
    RecordPill* pill = nullptr;
    for (auto* child : card->findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<RecordPill*>(child))
            pill = found;
    }
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->isHovered());
    card->setHovered(true);
    EXPECT_TRUE(pill->isHovered());
    // The hover look eases in; it ends fully drawn.
    EXPECT_TRUE(test::processEventsUntil([&] { return card->hoverAmount() == 1.0; }));
    card->setHovered(false);
    EXPECT_FALSE(pill->isHovered());
    EXPECT_TRUE(test::processEventsUntil([&] { return card->hoverAmount() == 0.0; }));
}

TEST_F(PickerWidgets, ThumbnailFitsWideImagesWhole)
{
    Thumbnail thumb;
    thumb.resize(84, 52);
    EXPECT_TRUE(thumb.imageRect().isEmpty());
    QImage wide(640, 100, QImage::Format_RGB32);
    thumb.setImage(wide);
    const QRectF r = thumb.imageRect();
    EXPECT_DOUBLE_EQ(r.width(), 76);
    EXPECT_NEAR(r.height(), 76.0 * 100 / 640, 1e-9);
    EXPECT_NEAR(r.center().y(), 26, 1e-9);
}

TEST_F(PickerWidgets, PaletteFollowsTheAppearance)
{
    QWidget top;
    auto* inner = new QWidget(&top);
    EXPECT_EQ(pickerColors::resolve(pickerColors::thumbnailWell, *inner), QColor(0xF2, 0xF2, 0xF4));
    EXPECT_EQ(pickerColors::resolve(pickerColors::card, *inner), QColor(0xFF, 0xFF, 0xFF));
    QPalette dark = top.palette();
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    top.setPalette(dark);
    EXPECT_EQ(pickerColors::resolve(pickerColors::thumbnailWell, *inner), QColor(0x3A, 0x3A, 0x3E));
    EXPECT_EQ(pickerColors::resolve(pickerColors::card, *inner), QColor(0x32, 0x32, 0x36));
}

bool hasRedNear(const QImage& image, QPoint centre, int radius)
{
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 220 && c.green() < 110 && c.blue() < 110)
                return true;
        }
    return false;
}

TEST_F(PickerWidgets, ScreenshotOfTheOpenPicker)
{
    auto panel = makePanel();
    open(*panel);
    QWidget* window = panel->window();
    window->adjustSize();
    const QImage shot = window->grab().toImage();
    if (const char* folder = std::getenv("QUORVA_TEST_SHOTS"))
        shot.save(QString::fromUtf8(folder) + "/record-picker.png");
    EXPECT_EQ(shot.width() / shot.devicePixelRatio(), 600);
    EXPECT_EQ(shot.height(), window->height());
    // Header, one screen card, the window grid and the footer all fit.
    EXPECT_GT(window->height(), 18 + 34 + 14 + 52 + 14 + 118 + 12 + 30);
    EXPECT_LE(window->height(), 440);
    // The record symbol's red dot sits in the header's top-left corner.
    EXPECT_TRUE(hasRedNear(shot, QPoint(18 + 17, 18 + 17), 4));
    // The panel is placed 60 points below the top of the screen's free area.
    EXPECT_EQ(window->y(), window->screen()->availableGeometry().y() + 60);
}

TEST(MenuBarExtraWidget, MenuFollowsTheInputsAndQuitSetsTheFlag)
{
    if (!test::ensureWidgetApplication())
        GTEST_SKIP();
    MenuBarExtra extra;
    MenuBarInputs in;
    in.permissions[PermissionKind::screenRecording] = PermissionStatus::granted;
    extra.setInputs(in);
    auto actions = extra.menu()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Start Recording   Ctrl+Alt+Super+R");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Open Quorva…");
    EXPECT_EQ(actions[3]->text(), "Pinned Guides…");
    EXPECT_EQ(actions[4]->text(), "Quit Quorva");

    int toggles = 0, opens = 0, quits = 0, pins = 0;
    QObject::connect(&extra, &MenuBarExtra::toggleRecordingRequested, [&] { ++toggles; });
    QObject::connect(&extra, &MenuBarExtra::openLibraryRequested, [&] { ++opens; });
    QObject::connect(&extra, &MenuBarExtra::openPinsRequested, [&] { ++pins; });
    QObject::connect(&extra, &MenuBarExtra::quitRequested, [&] { ++quits; });
    actions[0]->trigger();
    actions[2]->trigger();
    actions[3]->trigger();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(pins, 1);

    in.phase = MenuBarPhase::recording(in.now - std::chrono::seconds(7));
    extra.setInputs(in);
    actions = extra.menu()->actions();
    EXPECT_EQ(actions[0]->text(), "Stop Recording  (0:07)   Ctrl+Alt+Super+R");
    EXPECT_EQ(extra.label().kind, MenuBarLabel::Kind::recordingClock);

    in.phase = MenuBarPhase::stopping();
    extra.setInputs(in);
    actions = extra.menu()->actions();
    EXPECT_EQ(actions[0]->text(), "Saving recording…");
    EXPECT_FALSE(actions[0]->isEnabled());

    // A screenshot of the menu: one row per item, as wide as its longest text.
    extra.menu()->adjustSize();
    const QImage shot = extra.menu()->grab().toImage();
    if (const char* folder = std::getenv("QUORVA_TEST_SHOTS"))
        shot.save(QString::fromUtf8(folder) + "/tray-menu.png");
    const QFontMetrics metrics(extra.menu()->font());
    EXPECT_GE(shot.width(), metrics.horizontalAdvance(QStringLiteral("Saving recording…")));
    EXPECT_GE(shot.height(), 3 * metrics.height());
    EXPECT_EQ(extra.menu()->actionGeometry(actions[0]).top() < extra.menu()->actionGeometry(actions[2]).top(), true);

    actions[4]->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(quitChosenFromMenu());
}

// The Stop item's clock ticks each second while the person has the menu
// open: the menu stays open and its item still stops the recording.
TEST(MenuBarExtraWidget, OpenMenuStaysOpenWhileTheClockTicks)
{
    if (!test::ensureWidgetApplication())
        GTEST_SKIP();
    MenuBarExtra extra;
    MenuBarInputs in;
    in.permissions[PermissionKind::screenRecording] = PermissionStatus::granted;
    in.phase = MenuBarPhase::recording(in.now - std::chrono::seconds(7));
    extra.setInputs(in);
    int toggles = 0;
    QObject::connect(&extra, &MenuBarExtra::toggleRecordingRequested, [&] { ++toggles; });
    extra.menu()->popup(QPoint(100, 100));
    ASSERT_TRUE(test::processEventsUntil([&] { return extra.menu()->isVisible(); }));
    QAction* stop = extra.menu()->actions().at(0);

    in.now = in.now + std::chrono::seconds(1);
    extra.setInputs(in);
    QCoreApplication::processEvents();
    EXPECT_TRUE(extra.menu()->isVisible());
    ASSERT_EQ(extra.menu()->actions().at(0), stop);
    EXPECT_EQ(stop->text(), "Stop Recording  (0:08)   Ctrl+Alt+Super+R");
    stop->trigger();
    EXPECT_EQ(toggles, 1);

    // Stopping changes what the first item does: a fresh menu.
    in.phase = MenuBarPhase::stopping();
    extra.setInputs(in);
    EXPECT_EQ(extra.menu()->actions().at(0)->text(), "Saving recording…");
    EXPECT_FALSE(extra.menu()->actions().at(0)->isEnabled());
    extra.menu()->hide();
}

} // namespace
} // namespace quorva

#endif
