#include "pins/PageAddress.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

struct AddressCase {
    const char* name;
    std::string url;
    std::optional<std::string> host;
    std::optional<std::string> address;
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageAddress : public ::testing::TestWithParam<AddressCase> {};
TEST_P(PageAddress, Normalised)
{
    EXPECT_EQ(normalizedHost(GetParam().url), GetParam().host);
    EXPECT_EQ(normalizedPageURL(GetParam().url), GetParam().address);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, PageAddress,
    ::testing::Values(
        AddressCase{"CaseWwwPortQueryFragment", "HTTPS://WWW.Example.COM:443/Docs/Intro/?q=1#top", "example.com",
                    "example.com/Docs/Intro"},
        AddressCase{"OwnPortNoPath", "http://example.com:8080", "example.com", "example.com:8080/"},
        AddressCase{"DefaultHttpPortTrailingSlashes", "http://example.com:80/a//", "example.com", "example.com/a"},
        AddressCase{"OtherSchemesDefaultPortStays", "https://example.com:80/", "example.com", "example.com:80/"},
        AddressCase{"EscapedSpace", "https://example.com/a%20b", "example.com", "example.com/a b"},
        AddressCase{"WwwOnlyOnce", "https://www.www.example.com/", "www.example.com", "www.example.com/"},
        AddressCase{"UserAndPasswordDropped", "https://me:secret@example.com/x", "example.com", "example.com/x"},
        AddressCase{"Ftp", "ftp://example.com/file", "example.com", std::nullopt},
        AddressCase{"File", "file:///home/me/page.html", std::nullopt, std::nullopt},
        AddressCase{"About", "about:blank", std::nullopt, std::nullopt},
        AddressCase{"NoScheme", "example.com/page", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct SegmentCase {
    const char* name;
    std::string segment;
    bool variable;
};

void PrintTo(const SegmentCase& c, std::ostream* out)
{
    *out << c.name;
}

class VariableSegment : public ::testing::TestWithParam<SegmentCase> {};
TEST_P(VariableSegment, Judged) { EXPECT_EQ(isVariablePathSegment(GetParam().segment), GetParam().variable); }
INSTANTIATE_TEST_SUITE_P(
    Cases, VariableSegment,
    ::testing::Values(SegmentCase{"Number", "12345", true}, SegmentCase{"ShortHex", "a1b2c3d4", true},
                      SegmentCase{"HexWithoutDigits", "deadbeef", false},
                      SegmentCase{"Uuid", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
                      SegmentCase{"Word", "settings", false}, SegmentCase{"LongSlug", "how-to-fix-error-404-in-2024", true},
                      SegmentCase{"FileName", "report-2024-01-15.pdf", false},
                      SegmentCase{"OneDigitOnly", "abcdefabcdefabcdef1", false}, SegmentCase{"Empty", "", false},
                      SegmentCase{"ArabicIndicDigits", "\u0661\u0662\u0663", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct PatternCase {
    const char* name;
    std::string address;
    std::string similar;
    std::string site;
};

void PrintTo(const PatternCase& c, std::ostream* out)
{
    *out << c.name;
}

class Patterns : public ::testing::TestWithParam<PatternCase> {};
TEST_P(Patterns, OfAddress)
{
    EXPECT_EQ(similarPagesPattern(GetParam().address), GetParam().similar);
    EXPECT_EQ(siteOfNormalizedURL(GetParam().address), GetParam().site);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Patterns,
    ::testing::Values(
        PatternCase{"UserProfile", "example.com/users/12345/profile", "example.com/users/*/profile", "example.com"},
        PatternCase{"Root", "example.com/", "example.com/", "example.com"},
        PatternCase{"Uuid", "example.com/orders/3F2504E0-4F89-11D3-9A0C-0305E82C3301", "example.com/orders/*",
                    "example.com"},
        PatternCase{"HostNeverReplaced", "12345.example.com/12345", "12345.example.com/*", "12345.example.com"},
        PatternCase{"PortDropped", "example.com:8080/a/b", "example.com:8080/a/b", "example.com"},
        PatternCase{"EmptyPartsKept", "example.com//42/", "example.com//*/", "example.com"},
        PatternCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
