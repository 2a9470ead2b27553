// Which names told of an object are kept, and for which objects.

#include "platform/ToldNames.h"

#include <gtest/gtest.h>

#include <string>

namespace quorva {
namespace {

TEST(ToldNames, AnObjectKeepsItsLastNamesOldestFirst)
{
    ToldNames names;
    names.note(":1.5/a/toggle", 1.0, "Start");
    names.note(":1.5/a/toggle", 2.0, "Pause");
    names.note(":1.5/a/label", 2.5, "00:01");
    for (int tick = 0; tick < 100; ++tick)
        names.note(":1.5/a/label", 3.0 + tick * 0.1, "00:" + std::to_string(tick));
    names.note(":1.5/a/toggle", 20.0, "Resume");
    const auto told = names.since(0);
    ASSERT_EQ(told.count(":1.5/a/toggle"), 1u);
    const auto& toggle = told.at(":1.5/a/toggle");
    ASSERT_EQ(toggle.size(), 3u);
    EXPECT_EQ(toggle[0].name, "Start");
    EXPECT_EQ(toggle[2].name, "Resume");
    EXPECT_DOUBLE_EQ(toggle[2].time, 20.0);
    // A display retold many times keeps only its last few names.
    const auto& label = told.at(":1.5/a/label");
    EXPECT_LT(label.size(), 100u);
    EXPECT_EQ(label.back().name, "00:99");
}

// The names are asked for once a recording stops: a stopwatch's button
// clicked a dozen times still tells the name it had at its first click.
TEST(ToldNames, AButtonRenamedADozenTimesKeepsItsFirstNames)
{
    ToldNames names;
    for (int click = 0; click < 12; ++click)
        names.note(":1.5/a/toggle", 1.0 + click, click % 2 ? "Resume" : "Pause");
    const auto told = names.since(0);
    ASSERT_EQ(told.count(":1.5/a/toggle"), 1u);
    ASSERT_EQ(told.at(":1.5/a/toggle").size(), 12u);
    EXPECT_DOUBLE_EQ(told.at(":1.5/a/toggle").front().time, 1.0);
}

TEST(ToldNames, OnlyObjectsToldSinceTheMomentAreGiven)
{
    ToldNames names;
    names.note(":1.5/a/old", 1.0, "Old");
    names.note(":1.5/a/new", 1.0, "Before");
    names.note(":1.5/a/new", 5.0, "After");
    const auto told = names.since(4.0);
    EXPECT_EQ(told.count(":1.5/a/old"), 0u);
    ASSERT_EQ(told.count(":1.5/a/new"), 1u);
    // With the names told before the moment: the name as it was then.
    EXPECT_EQ(told.at(":1.5/a/new").front().name, "Before");
}

TEST(ToldNames, AFloodOfNewObjectsKeepsTheOnesToldLatest)
{
    ToldNames names;
    names.note(":1.5/a/toggle", 1.0, "Pause");
    for (int row = 0; row < 3000; ++row)
        names.note(":1.9/row/" + std::to_string(row), 2.0 + row * 0.001, "Row");
    names.note(":1.5/a/latest", 10.0, "Latest");
    const auto told = names.since(0);
    EXPECT_LE(told.size(), 1024u);
    EXPECT_EQ(told.count(":1.5/a/toggle"), 0u) << "the least recently told went first";
    EXPECT_EQ(told.count(":1.5/a/latest"), 1u);
    EXPECT_EQ(told.count(":1.9/row/2999"), 1u);
}

} // namespace
} // namespace quorva
