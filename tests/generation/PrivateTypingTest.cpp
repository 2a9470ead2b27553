#include "generation/PrivateTyping.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using K = UserAction::Kind;

UIElementInfo typingField(std::optional<std::string> role, std::optional<std::string> subrole,
                    std::optional<std::string> title = std::nullopt)
{
    UIElementInfo e = test::element(std::move(role), std::move(title));
    e.subrole = std::move(subrole);
    return e;
}

struct TypingCase {
    const char* name;
    UserAction action;
    bool hide;
    bool secure;
    std::optional<PrivateField::Kind> kind;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const TypingCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrivateTypingTable : public ::testing::TestWithParam<TypingCase> {};

TEST_P(PrivateTypingTable, Classifies)
{
    const auto& c = GetParam();
    EXPECT_EQ(isSecureTyping(&c.action, c.hide), c.secure);
    EXPECT_EQ(privateKindOfTyping(&c.action, c.hide), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateTypingTable,
    ::testing::Values(
        // Secure fields are marked by their subrole; with the setting off too.
        TypingCase{"SecureSubrole", test::action(K::typing, 1, 2, typingField("AXTextField", "AXSecureTextField"), "pw"),
                   false, true, std::nullopt},
        TypingCase{"PasswordLabelHidden", test::action(K::typing, 1, 2, typingField("AXTextField", std::nullopt, "Password"), "x"),
                   true, true, std::nullopt},
        TypingCase{"PasswordLabelShown", test::action(K::typing, 1, 2, typingField("AXTextField", std::nullopt, "Password"), "x"),
                   false, false, std::nullopt},
        TypingCase{"Bullets", test::action(K::typing, 1, 2, std::nullopt, "••••"), false, true, std::nullopt},
        TypingCase{"EmptyIsNotSecret", test::action(K::typing, 1, 2, std::nullopt, ""), true, false, std::nullopt},
        TypingCase{"EmailText", test::action(K::typing, 1, 2, std::nullopt, "  ann@example.com\n"), true, false,
                   PrivateField::Kind::email},
        TypingCase{"EmailTextSettingOff", test::action(K::typing, 1, 2, std::nullopt, "ann@example.com"), false,
                   false, std::nullopt},
        TypingCase{"EmailInSentence", test::action(K::typing, 1, 2, std::nullopt, "write to ann@example.com"), true,
                   false, std::nullopt},
        TypingCase{"UsernameField", test::action(K::typing, 1, 2, typingField("AXTextField", std::nullopt, "Username"), "ann"),
                   true, false, PrivateField::Kind::username},
        TypingCase{"NotTyping", test::action(K::click, 1, 2, typingField("AXTextField", "AXSecureTextField"), "pw"), true,
                   false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateTypingTest, NoActionIsNeither)
{
    EXPECT_FALSE(isSecureTyping(nullptr, true));
    EXPECT_EQ(privateKindOfTyping(nullptr, true), std::nullopt);
}

} // namespace
} // namespace quorva
