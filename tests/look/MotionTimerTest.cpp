#include "look/DesktopAppearance.h"
#include "look/MotionTimer.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <ostream>

namespace quorva {
namespace {

void motionTimerApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_look_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct TickCase {
    const char* name;
    bool wanted;
    bool reduced;
    bool ticks;
};

void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

class MotionTimerTicks : public ::testing::TestWithParam<TickCase> {
protected:
    void SetUp() override { motionTimerApplication(); }
    void TearDown() override { DesktopAppearance::instance().setReduceMotionVariable(false); }
};

// It ticks only while wanted and while the desktop lets things move, and
// follows the switch both ways without being asked again.
TEST_P(MotionTimerTicks, WantedAndAllowedOnly)
{
    const TickCase& c = GetParam();
    DesktopAppearance::instance().setReduceMotionVariable(c.reduced);
    MotionTimer timer(40);
    if (c.wanted)
        timer.start();
    EXPECT_EQ(timer.isWanted(), c.wanted);
    EXPECT_EQ(timer.isActive(), c.ticks);
    EXPECT_EQ(MotionTimer::still(), c.reduced);

    int switched = 0;
    QObject::connect(&timer, &MotionTimer::motionSwitched, [&] { ++switched; });
    DesktopAppearance::instance().setReduceMotionVariable(!c.reduced);
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(timer.isActive(), c.wanted && c.reduced) << "after the switch turned";
    DesktopAppearance::instance().setReduceMotionVariable(c.reduced);
    EXPECT_EQ(switched, 2);
    EXPECT_EQ(timer.isActive(), c.ticks) << "after the switch turned back";

    timer.stop();
    EXPECT_FALSE(timer.isWanted());
    EXPECT_FALSE(timer.isActive());
}

INSTANTIATE_TEST_SUITE_P(Table, MotionTimerTicks,
                         ::testing::Values(TickCase{"WantedMoving", true, false, true},
                                           TickCase{"WantedReduced", true, true, false},
                                           TickCase{"IdleMoving", false, false, false},
                                           TickCase{"IdleReduced", false, true, false}),
                         [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
