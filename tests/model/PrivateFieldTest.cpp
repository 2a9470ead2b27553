#include "model/PrivateField.h"
#include "model/SharedJsonCoders.h"
#include "model/UIElementInfo.h"
#include "model/UserDefaults.h"

#include <gtest/gtest.h>

using namespace quorva;
using FieldKind = PrivateField::Kind;

TEST(PrivateFieldDetection, KeywordAndPatternTable)
{
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        Opt role, subrole;
        std::vector<Opt> labels;
        Opt value;
        std::optional<FieldKind> expected;
    };
    const std::string longAddress = std::string(250, 'a') + "@example.com";
    const Case cases[] = {
        {"secure subrole on a button", Opt("AXButton"), Opt("AXSecureTextField"), {}, {}, FieldKind::password},
        {"secure subrole without role", {}, Opt("AXSecureTextField"), {}, {}, FieldKind::password},
        {"button named Password", Opt("AXButton"), {}, {Opt("Password")}, {}, std::nullopt},
        {"no role", {}, {}, {Opt("Password")}, {}, std::nullopt},
        {"e-mail label after an absent one", Opt("AXTextField"), {}, {std::nullopt, Opt("E-Mail Address")}, {},
         FieldKind::email},
        {"Spanish password", Opt("AXTextField"), {}, {Opt("Contraseña")}, {}, FieldKind::password},
        {"combo box sign in", Opt("AXComboBox"), {}, {Opt("Sign in with your account")}, {}, FieldKind::username},
        {"upper-case LOGIN", Opt("AXTextField"), {}, {Opt("LOGIN")}, {}, FieldKind::username},
        {"substring in a DOM id", Opt("AXTextField"), {}, {Opt("loginForm")}, {}, FieldKind::username},
        {"password wins over e-mail", Opt("AXTextField"), {}, {Opt("Email"), Opt("Password")}, {}, FieldKind::password},
        {"email or phone", Opt("AXTextField"), {}, {Opt("email or phone")}, {}, FieldKind::email},
        {"value is an address", Opt("AXTextField"), {}, {Opt("Contact")}, Opt("  ann@example.com \n"), FieldKind::email},
        {"value is a sentence", Opt("AXTextField"), {}, {}, Opt("write to ann@example.com today"), std::nullopt},
        {"domain without dot", Opt("AXTextField"), {}, {}, Opt("ann@example"), std::nullopt},
        {"address of 255 characters or more", Opt("AXTextField"), {}, {}, Opt(longAddress), std::nullopt},
        {"nothing matches", Opt("AXTextField"), {}, {Opt("Amount")}, Opt("42"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchPrivateFieldLabels(c.role, c.subrole, c.labels, c.value), c.expected) << c.name;
}

TEST(PrivateFieldDetection, ClassifyUsesTheFourLabelsAndNoValue)
{
    EXPECT_FALSE(classifyPrivateField(std::optional<UIElementInfo>{}));
    UIElementInfo e;
    e.role = "AXTextField";
    e.help = "Your user name";
    EXPECT_EQ(classifyPrivateField(e), FieldKind::username);
    e.help.reset();
    e.windowTitle = "ann@example.com"; // not a label, and no value is passed
    EXPECT_FALSE(classifyPrivateField(e));
}

TEST(PrivateFieldCoding, PasswordHasNoValueAndKindsAreClosed)
{
    const PrivateField p{FieldKind::password, {0, 0, 0.5, 0.1}, std::nullopt};
    EXPECT_FALSE(JsonCoder<PrivateField>::encode(p).contains("value"));
    EXPECT_THROW(JsonCoder<PrivateField>::decode(
                     parseJsonText(R"({"kind":"secret","frame":{"x":0,"y":0,"width":1,"height":1}})"), ""),
                 DecodingError);
    EXPECT_EQ(JsonCoder<PrivateField>::decode(
                  parseJsonText(R"({"kind":"email","frame":{"x":0,"y":0,"width":1,"height":1},"value":null})"), "")
                  .value,
              std::nullopt);
}

TEST(HideSignInDetails, TrueUnlessABooleanFalseIsStored)
{
    auto defaults = UserDefaults::inMemory();
    EXPECT_TRUE(hideSignInDetails(defaults));
    defaults.setBool("privacy.hideSignInDetails", false);
    EXPECT_FALSE(hideSignInDetails(defaults));
    defaults.setString("privacy.hideSignInDetails", "no");
    EXPECT_TRUE(hideSignInDetails(defaults));
    defaults.setInteger("privacy.hideSignInDetails", 0);
    EXPECT_TRUE(hideSignInDetails(defaults));
}
