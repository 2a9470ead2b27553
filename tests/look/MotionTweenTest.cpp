#include "look/DesktopAppearance.h"
#include "look/MotionTween.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <ostream>

namespace quorva {
namespace {

void motionTweenApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_look_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs the event loop for a moment (the animation's clock ticks in it).
void tweenPump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
}

bool waitForTweenArrival(const MotionTween& tween)
{
    QElapsedTimer clock;
    clock.start();
    while (tween.isGliding() && clock.elapsed() < 60000)
        tweenPump();
    return !tween.isGliding();
}

struct GlideCase {
    const char* name;
    bool reduced;
    double from;
    double to;
    bool glides; // whether it glides at all, rather than being there at once
};

void PrintTo(const GlideCase& c, std::ostream* os)
{
    *os << c.name;
}

class MotionTweenGlides : public ::testing::TestWithParam<GlideCase> {
protected:
    void SetUp() override { motionTweenApplication(); }
    void TearDown() override { DesktopAppearance::instance().setReduceMotionVariable(false); }
};

// With motion reduced the value is at its end as soon as it is asked to
// move; otherwise it glides and gets there, reporting the arrival once.
TEST_P(MotionTweenGlides, ReachesTheEndAtOnceOnlyWhenMotionIsReduced)
{
    const GlideCase& c = GetParam();
    DesktopAppearance::instance().setReduceMotionVariable(c.reduced);
    MotionTween tween(180, QEasingCurve::InOutQuad, c.from);
    int arrivals = 0;
    QObject::connect(&tween, &MotionTween::arrived, [&] { ++arrivals; });
    tween.glideTo(c.to);
    EXPECT_EQ(tween.target(), c.to);
    EXPECT_EQ(tween.isGliding(), c.glides);
    if (!c.glides) {
        EXPECT_EQ(tween.value(), c.to) << "at the end at once";
        EXPECT_EQ(arrivals, 1);
        return;
    }
    ASSERT_TRUE(waitForTweenArrival(tween));
    EXPECT_EQ(tween.value(), c.to);
    EXPECT_EQ(arrivals, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, MotionTweenGlides,
                         ::testing::Values(GlideCase{"MovingGlides", false, 0, 40, true},
                                           GlideCase{"MovingBackwardsGlides", false, 40, -12, true},
                                           GlideCase{"ReducedJumps", true, 0, 40, false},
                                           GlideCase{"AlreadyThereStays", false, 7, 7, false},
                                           GlideCase{"ReducedAlreadyThere", true, 7, 7, false}),
                         [](const ::testing::TestParamInfo<GlideCase>& info) { return std::string(info.param.name); });

class MotionTweenSwitch : public ::testing::Test {
protected:
    void SetUp() override { motionTweenApplication(); }
    void TearDown() override { DesktopAppearance::instance().setReduceMotionVariable(false); }
};

// The desktop turning animations off while something glides: it is at its
// end at once.
TEST_F(MotionTweenSwitch, TurningMotionOffMidwayEndsTheGlideAtOnce)
{
    DesktopAppearance::instance().setReduceMotionVariable(false);
    MotionTween tween(60000, QEasingCurve::Linear, 0);
    tween.glideTo(100);
    ASSERT_TRUE(tween.isGliding());
    DesktopAppearance::instance().setReduceMotionVariable(true);
    EXPECT_FALSE(tween.isGliding());
    EXPECT_EQ(tween.value(), 100);
}

// A new target while gliding starts from where the value has got to, not
// from the old start; a jump ends the glide where it is told.
TEST_F(MotionTweenSwitch, ANewTargetStartsFromWhereTheValueIsAndAJumpEndsTheGlide)
{
    DesktopAppearance::instance().setReduceMotionVariable(false);
    MotionTween tween(60000, QEasingCurve::Linear, 0);
    tween.glideTo(100);
    ASSERT_TRUE(tween.isGliding());
    QElapsedTimer clock;
    clock.start();
    while (tween.value() <= 0 && clock.elapsed() < 60000)
        tweenPump();
    const double reached = tween.value();
    ASSERT_GT(reached, 0);
    tween.glideTo(-50);
    EXPECT_EQ(tween.target(), -50);
    EXPECT_GE(tween.value(), reached) << "no jump back to the first start";
    EXPECT_LT(tween.value(), 100);
    tween.jumpTo(3);
    EXPECT_FALSE(tween.isGliding());
    EXPECT_EQ(tween.value(), 3);
}

} // namespace
} // namespace quorva
