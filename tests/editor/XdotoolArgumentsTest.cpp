// The xdotool runner the desktop tests share: a synchronous move onto the
// point the pointer already rests on would wait some 15 s for a motion that
// never comes, so it goes without --sync; every other move keeps its wait.

#include "support/Xdotool.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace quorva::test {
namespace {

struct XdotoolSyncCase {
    std::string name;
    QStringList arguments;
    std::optional<QPoint> pointer;
    QStringList expected;
};

void PrintTo(const XdotoolSyncCase& c, std::ostream* out)
{
    *out << c.name;
}

class XdotoolIdleSync : public ::testing::TestWithParam<XdotoolSyncCase> {};

TEST_P(XdotoolIdleSync, DropsOnlyTheWaitThatCannotEnd)
{
    const auto& c = GetParam();
    EXPECT_EQ(xdotoolArgumentsWithoutIdleSync(c.arguments, c.pointer).join(' ').toStdString(),
              c.expected.join(' ').toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, XdotoolIdleSync,
    ::testing::Values(
        XdotoolSyncCase{"OntoThePointerGoesWithoutWait",
                        {"mousemove", "--sync", "40", "50", "click", "1"},
                        QPoint(40, 50),
                        {"mousemove", "40", "50", "click", "1"}},
        XdotoolSyncCase{"ElsewhereKeepsItsWait",
                        {"mousemove", "--sync", "40", "50", "click", "1"},
                        QPoint(41, 50),
                        {"mousemove", "--sync", "40", "50", "click", "1"}},
        XdotoolSyncCase{"PointerUnknownKeepsItsWait",
                        {"mousemove", "--sync", "40", "50"},
                        std::nullopt,
                        {"mousemove", "--sync", "40", "50"}},
        XdotoolSyncCase{"SecondMoveOntoTheFirstTargetGoesWithoutWait",
                        {"mousemove", "--sync", "10", "10", "mousemove", "--sync", "10", "10"},
                        QPoint(0, 0),
                        {"mousemove", "--sync", "10", "10", "mousemove", "10", "10"}},
        XdotoolSyncCase{"PlainMoveIsWhereTheNextOneStarts",
                        {"mousemove", "5", "6", "mousemove", "--sync", "5", "6", "click", "3"},
                        QPoint(0, 0),
                        {"mousemove", "5", "6", "mousemove", "5", "6", "click", "3"}},
        XdotoolSyncCase{"AfterARelativeMoveThePlaceIsUnknown",
                        {"mousemove_relative", "1", "1", "mousemove", "--sync", "0", "0"},
                        QPoint(0, 0),
                        {"mousemove_relative", "1", "1", "mousemove", "--sync", "0", "0"}},
        XdotoolSyncCase{"AMoveOntoAWindowIsLeftAlone",
                        {"mousemove", "--sync", "--window", "12", "3", "4"},
                        QPoint(3, 4),
                        {"mousemove", "--sync", "--window", "12", "3", "4"}},
        XdotoolSyncCase{"OtherCommandsAreLeftAlone",
                        {"windowactivate", "--sync", "77", "key", "Return"},
                        QPoint(0, 0),
                        {"windowactivate", "--sync", "77", "key", "Return"}}),
    [](const ::testing::TestParamInfo<XdotoolSyncCase>& info) { return info.param.name; });

} // namespace
} // namespace quorva::test
