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
    for (int tick = 0; tick < 10; ++tick)
        names.note(":1.5/a/label", 3.0 + tick, "00:0" + std::to_string(tick));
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
    EXPECT_LE(label.size(), 4u);
    EXPECT_EQ(label.back().name, "00:09");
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
    for (int row = 0; row < 5000; ++row)
        names.note(":1.9/row/" + std::to_string(row), 2.0 + row * 0.001, "Row");
    names.note(":1.5/a/latest", 10.0, "Latest");
    const auto told = names.since(0);
    EXPECT_LE(told.size(), 2048u);
    EXPECT_EQ(told.count(":1.5/a/toggle"), 0u) << "the least recently told went first";
    EXPECT_EQ(told.count(":1.5/a/latest"), 1u);
    EXPECT_EQ(told.count(":1.9/row/4999"), 1u);
}

} // namespace
} // namespace quorva
