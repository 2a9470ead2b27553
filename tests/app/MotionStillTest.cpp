// With the desktop's animations off nothing moves: every spinner, level bar
// and busy bar of every window asks the one reduced-motion switch, draws a
// still state while it is on, and moves again when it goes off, live.

#include "capture/RecordPickerCards.h"
#include "model/WorkPool.h"
#include "editor/DictationButton.h"
#include "editor/EditorHost.h"
#include "editor/RecordingInspector.h"
#include "library/FakeLibraryHost.h"
#include "library/GuideTableView.h"
#include "library/GuideThumbnail.h"
#include "library/HomeModel.h"
#include "look/DesktopAppearance.h"
#include "look/MotionTimer.h"
#include "pins/SelectionOverlay.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace quorva::test {
namespace {

void motionStillApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_app_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A widget in its moving state: `owner` holds everything the widget needs,
// `moving` is the drawing that turns or bounces.
struct MovingWidget {
    std::shared_ptr<void> keep;
    std::unique_ptr<QWidget> owner;
    QWidget* moving = nullptr;
};

struct MovingCase {
    std::string name;
    std::function<MovingWidget()> make;
};

void PrintTo(const MovingCase& c, std::ostream* os)
{
    *os << c.name;
}

MovingWidget readingSpinner()
{
    auto piece = std::make_unique<SelectionOverlayPiece>(QColor(20, 20, 24, 230), "Reading the element\u2026");
    piece->setSpinning(true);
    piece->resize(piece->idealSize(12, 8));
    QWidget* moving = piece.get();
    return {nullptr, std::move(piece), moving};
}

MovingWidget pickerThumbnail()
{
    auto thumbnail = std::make_unique<Thumbnail>();
    thumbnail->resize(120, 80);
    QWidget* moving = thumbnail.get();
    return {nullptr, std::move(thumbnail), moving};
}

struct WritingLibrary {
    FakeLibraryHost host;
    HomeModel model{host};
    ThumbnailLoader thumbnails;
};

MovingWidget writingPill()
{
    auto library = std::make_shared<WritingLibrary>();
    SessionSummary session;
    session.id = Uuid::random();
    session.guideTitle = "Send the weekly report";
    library->host.list = {session};
    library->host.generating.insert(session.id);
    auto view = std::make_unique<GuideTableView>(library->model, library->host, library->thumbnails);
    view->resize(720, 200);
    view->setSessions(library->host.list);
    QWidget* moving = view->viewport();
    return {library, std::move(view), moving};
}

MovingWidget dictationLevel()
{
    static const EditorHost host;
    auto button = std::make_unique<DictationButton>(nullptr, nullptr, nullptr, host);
    button->resize(240, 28);
    auto* bars = button->findChild<QWidget*>("dictationLevelBars");
    if (bars)
        bars->show(); // as while listening
    return {nullptr, std::move(button), bars};
}

std::vector<MotionTimer*> motionTimers(const MovingWidget& made)
{
    auto timers = made.owner->findChildren<MotionTimer*>();
    if (made.moving != made.owner.get())
        for (auto* t : made.moving->findChildren<MotionTimer*>())
            if (!timers.contains(t))
                timers.push_back(t);
    return {timers.begin(), timers.end()};
}

// What the widget draws after `ticks` more ticks of its clocks (as if they
// fired, whether they run or not).
QImage drawnAfter(const MovingWidget& made, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        for (auto* timer : motionTimers(made))
            emit timer->timeout();
    return made.moving->grab().toImage();
}

bool anyTicking(const MovingWidget& made)
{
    for (auto* timer : motionTimers(made))
        if (timer->isActive())
            return true;
    return false;
}

class MotionStill : public ::testing::TestWithParam<MovingCase> {
protected:
    void SetUp() override
    {
        motionStillApplication();
        DesktopAppearance::instance().setReduceMotionVariable(false);
        ASSERT_FALSE(motionReduced()) << "the desktop of the test must let things move";
    }
    void TearDown() override { DesktopAppearance::instance().setReduceMotionVariable(false); }
};

TEST_P(MotionStill, StillWhileReducedAndMovingWhenAllowedLive)
{
    DesktopAppearance::instance().setReduceMotionVariable(true);
    MovingWidget made = GetParam().make();
    ASSERT_TRUE(made.moving);
    made.owner->show();
    const auto timers = motionTimers(made);
    ASSERT_FALSE(timers.empty());
    bool wanted = false;
    for (auto* timer : timers)
        wanted = wanted || timer->isWanted();
    EXPECT_TRUE(wanted) << "the widget is in its moving state";
    EXPECT_FALSE(anyTicking(made));
    const QImage still = drawnAfter(made, 0);
    EXPECT_EQ(drawnAfter(made, 3), still) << "a stray tick moves nothing";

    // Animations back on: it ticks, and ticks move the drawing.
    DesktopAppearance::instance().setReduceMotionVariable(false);
    EXPECT_TRUE(anyTicking(made));
    const QImage before = drawnAfter(made, 0);
    EXPECT_NE(drawnAfter(made, 3), before);

    // Off again, live: it comes to rest in its still state.
    DesktopAppearance::instance().setReduceMotionVariable(true);
    EXPECT_FALSE(anyTicking(made));
    EXPECT_EQ(drawnAfter(made, 0), still);
    EXPECT_EQ(drawnAfter(made, 5), still);
}

INSTANTIATE_TEST_SUITE_P(EveryMovingWidget, MotionStill,
                         ::testing::Values(MovingCase{"SelectionOverlayReadingSpinner", readingSpinner},
                                           MovingCase{"RecordPickerThumbnailSpinner", pickerThumbnail},
                                           MovingCase{"LibraryWritingPill", writingPill},
                                           MovingCase{"DictationLevelBars", dictationLevel}),
                         [](const ::testing::TestParamInfo<MovingCase>& info) { return info.param.name; });

// Busy bars (no known end) are swept by the style: resting while reduced.
TEST(MotionStillBusyBar, RestsWhileReducedAndSweepsWhenAllowedLive)
{
    motionStillApplication();
    DesktopAppearance::instance().setReduceMotionVariable(true);
    QProgressBar bar;
    makeBusyBar(&bar);
    EXPECT_FALSE(busyBarSweeps(&bar));
    EXPECT_FALSE(bar.isTextVisible());
    DesktopAppearance::instance().setReduceMotionVariable(false);
    EXPECT_TRUE(busyBarSweeps(&bar));
    DesktopAppearance::instance().setReduceMotionVariable(true);
    EXPECT_FALSE(busyBarSweeps(&bar));
    DesktopAppearance::instance().setReduceMotionVariable(false);
}

TEST(MotionStillBusyBar, RecordingInspectorWaitsOnAStillBar)
{
    motionStillApplication();
    TempDir root;
    DesktopAppearance::instance().setReduceMotionVariable(true);
    SessionSummary session;
    session.id = Uuid::random();
    session.directory = root.path() / "missing";
    {
        RecordingInspector inspector(session, root.path(), FolderReveal{});
        auto* bar = inspector.findChild<QProgressBar*>("recordingInspectorBusy");
        ASSERT_TRUE(bar);
        EXPECT_FALSE(busyBarSweeps(bar));
        DesktopAppearance::instance().setReduceMotionVariable(false);
        EXPECT_TRUE(busyBarSweeps(bar));
    }
    waitForWorkPool(60000); // the inspector's reading ends before the folder goes
    DesktopAppearance::instance().setReduceMotionVariable(false);
}

} // namespace
} // namespace quorva::test
