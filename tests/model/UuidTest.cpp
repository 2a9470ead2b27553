#include "model/Uuid.h"

#include <gtest/gtest.h>

using quorva::Uuid;

TEST(Uuid, WritesUpperCaseAndReadsEitherCase)
{
    auto id = Uuid::fromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->toString(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(Uuid::fromString(id->toString()), id);
}

TEST(Uuid, RejectsMalformedText)
{
    for (const char* text : {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b810x9dad-11d1-80b4-00c04fd430c8",
                             "6ba7b810-9dad-11d1-80b4-00c04fd430cg", " 6ba7b810-9dad-11d1-80b4-00c04fd430c"})
        EXPECT_FALSE(Uuid::fromString(text)) << text;
}

TEST(Uuid, RandomIdentifiersDifferAndAreVersion4)
{
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString()[14], '4');
}
