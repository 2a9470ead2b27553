#include "pins/ElementFingerprintRules.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

struct IdCase {
    const char* name;
    std::optional<std::string> id;
    bool stable;
};

void PrintTo(const IdCase& c, std::ostream* out)
{
    *out << c.name;
}

class DomIdentifier : public ::testing::TestWithParam<IdCase> {};
TEST_P(DomIdentifier, Stability) { EXPECT_EQ(isStableDOMIdentifier(GetParam().id), GetParam().stable); }
INSTANTIATE_TEST_SUITE_P(
    Cases, DomIdentifier,
    ::testing::Values(IdCase{"Absent", std::nullopt, false}, IdCase{"BlankOnly", " \t ", false},
                      IdCase{"TrimmedBeforeTests", "  save-button\t", true},
                      IdCase{"Exactly64", std::string(64, 'x'), true}, IdCase{"Is65", std::string(65, 'x'), false},
                      IdCase{"PrefixListed", "radix-menu", false}, IdCase{"PrefixOtherCase", "React-Root", false},
                      IdCase{"UpperRPrefixLowered", "_r_submit", false}, IdCase{"HasColon", "form:name", false},
                      IdCase{"UnderscoreOnlyStart", "_submit", true}, IdCase{"UnderscoreBothEnds", "_submit_", false},
                      IdCase{"ThreeDigitsInTen", "abcdefg123", true}, IdCase{"ThreeDigitsInNine", "abcdef123", false},
                      IdCase{"FourDigits", "item-1234-list-of-things", false},
                      IdCase{"TwelveHexLetters", "abcdefabcdef", false}, IdCase{"ElevenHexLetters", "abcdefabcde", true},
                      IdCase{"LongWithoutDashHasDigit", "mainnavigation1x", false},
                      IdCase{"LongWithoutDashNoDigit", "mainnavigationbar", true},
                      IdCase{"LongWithDash", "main-navigation-1", true}),
    [](const auto& info) { return std::string(info.param.name); });

class AxIdentifier : public ::testing::TestWithParam<IdCase> {};
TEST_P(AxIdentifier, Stability) { EXPECT_EQ(isStableAXIdentifier(GetParam().id), GetParam().stable); }
INSTANTIATE_TEST_SUITE_P(
    Cases, AxIdentifier,
    ::testing::Values(IdCase{"Absent", std::nullopt, false}, IdCase{"Empty", "  ", false},
                      IdCase{"Exactly100", std::string(100, 'a'), true}, IdCase{"Is101", std::string(101, 'a'), false},
                      IdCase{"NSPrefix", "_NS:42", false}, IdCase{"NSPlain", "NS:save", false},
                      IdCase{"AngleBracket", "<button>", false}, IdCase{"HexPrefix", "view0x1f", false},
                      IdCase{"CapitalHexPrefixPasses", "view0X", true},
                      IdCase{"UuidForm", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", false},
                      IdCase{"HalfDigits", "ab12", true}, IdCase{"MoreThanHalfDigits", "a123", false},
                      IdCase{"Plain", "saveButton", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClassCase {
    const char* name;
    std::string className;
    bool stable;
};

void PrintTo(const ClassCase& c, std::ostream* out)
{
    *out << c.name;
}

class DomClass : public ::testing::TestWithParam<ClassCase> {};
TEST_P(DomClass, Stability) { EXPECT_EQ(isStableDOMClass(GetParam().className), GetParam().stable); }
INSTANTIATE_TEST_SUITE_P(
    Cases, DomClass,
    ::testing::Values(ClassCase{"ThreeChars", "btn", true}, ClassCase{"TwoChars", "bt", false},
                      ClassCase{"FortyOneChars", std::string(41, 'q'), false},
                      ClassCase{"SyntaxChar", "md:block", false}, ClassCase{"AtSign", "x@2y", false},
                      ClassCase{"EqualsUtilityPrefix", "flex", false}, ClassCase{"StartsWithUtility", "text-lg", false},
                      ClassCase{"UtilityInCapitals", "Hidden-menu", false}, ClassCase{"Generated", "css-1x2y3z", false},
                      ClassCase{"NoSeparatorAnyMix", "Xa12Bq9", true},
                      ClassCase{"LastPieceLowerOnly", "card-header", true},
                      ClassCase{"LastPieceWithCapital", "card-heAder", false},
                      ClassCase{"LastPieceWithDigit", "card-head3r", false},
                      ClassCase{"LastPieceNoLower", "card-12345", true}, ClassCase{"LastPieceCapsDigits", "card-AB12C", true},
                      ClassCase{"LastPieceFour", "card-aB3d", true}, ClassCase{"LastPieceNine", "card-aB3defghi", true},
                      ClassCase{"OnlySeparators", "-_-", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StableDOMClasses, KeepsFirstFiveAndAnswersNothingWhenNonePass)
{
    const std::vector<std::string> seven{"alpha", "bravo", "flex", "charlie", "delta", "echo", "foxtrot", "golf"};
    EXPECT_EQ(stableDOMClasses(seven), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo"}));
    EXPECT_EQ(stableDOMClasses(std::vector<std::string>{"p-4", "flex"}), std::nullopt);
    EXPECT_EQ(stableDOMClasses(std::nullopt), std::nullopt);
}

struct StrengthCase {
    const char* name;
    ElementFingerprint fingerprint;
    PinStrength strength;
};

void PrintTo(const StrengthCase& c, std::ostream* out)
{
    *out << c.name;
}

ElementFingerprint fp(std::function<void(ElementFingerprint&)> fill)
{
    ElementFingerprint f;
    fill(f);
    return f;
}

class Strength : public ::testing::TestWithParam<StrengthCase> {};
TEST_P(Strength, OfFingerprint) { EXPECT_EQ(fingerprintStrength(GetParam().fingerprint), GetParam().strength); }
INSTANTIATE_TEST_SUITE_P(
    Cases, Strength,
    ::testing::Values(
        StrengthCase{"DomId", fp([](auto& f) { f.domIdentifier = "x"; }), PinStrength::strong},
        StrengthCase{"AxId", fp([](auto& f) { f.axIdentifier = "x"; }), PinStrength::strong},
        StrengthCase{"MenuPath", fp([](auto& f) { f.menuPath = std::vector<std::string>{"File"}; }), PinStrength::strong},
        StrengthCase{"EmptyMenuPathNoLabel", fp([](auto& f) { f.menuPath = std::vector<std::string>{}; }),
                     PinStrength::weak},
        StrengthCase{"EmptyNameHidesVisibleText",
                     fp([](auto& f) {
                         f.name = "";
                         f.visibleText = "Save";
                     }),
                     PinStrength::weak},
        StrengthCase{"UniqueLabel",
                     fp([](auto& f) {
                         f.name = "Save";
                         f.sameNameCount = 1;
                     }),
                     PinStrength::strong},
        StrengthCase{"LabelCountAbsent", fp([](auto& f) { f.placeholder = "Search"; }), PinStrength::medium},
        StrengthCase{"LabelCountTwo",
                     fp([](auto& f) {
                         f.name = "Save";
                         f.sameNameCount = 2;
                     }),
                     PinStrength::medium}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* name;
    ElementFingerprint fingerprint;
    std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class IdentityKey : public ::testing::TestWithParam<KeyCase> {};
TEST_P(IdentityKey, OfFingerprint) { EXPECT_EQ(elementIdentityKey(GetParam().fingerprint), GetParam().key); }
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityKey,
    ::testing::Values(
        KeyCase{"EmptyDomId", fp([](auto& f) { f.domIdentifier = ""; }), "id:"},
        KeyCase{"AxOverMenu",
                fp([](auto& f) {
                    f.axIdentifier = "save";
                    f.menuPath = std::vector<std::string>{"File"};
                }),
                "ax:save"},
        KeyCase{"Menu", fp([](auto& f) { f.menuPath = std::vector<std::string>{"File", "Save As…"}; }),
                "menu:File>Save As…"},
        KeyCase{"EmptyMenuFallsThrough", fp([](auto& f) { f.menuPath = std::vector<std::string>{}; }),
                "role:;name:;heading:;n:0"},
        KeyCase{"FourParts",
                fp([](auto& f) {
                    f.role = "AXButton";
                    f.visibleText = "Go;on";
                    f.precedingHeading = "Pay";
                    f.ordinal = 2;
                }),
                "role:AXButton;name:Go;on;heading:Pay;n:2"},
        KeyCase{"OrdinalZeroLikeAbsent", fp([](auto& f) { f.ordinal = 0; }), "role:;name:;heading:;n:0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
