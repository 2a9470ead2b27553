#include "model/AtomicFile.h"
#include "model/JsonNesting.h"
#include "model/Guide.h"
#include "model/RecordingManifest.h"
#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorva;

namespace {

Date date(const char* iso)
{
    return *parseIsoDate(iso);
}

} // namespace

TEST(SharedJsonEncoder, SortsMembersAtEveryLevelAndEscapesSlashes)
{
    Json value = {{"zeta", 1}, {"alpha", {{"yy", "frames/000001.jpg"}, {"bb", Json::array({3, 2})}}}};
    const std::string text = writeJsonText(value);
    EXPECT_EQ(text, "{\n"
                    "  \"alpha\" : {\n"
                    "    \"bb\" : [\n"
                    "      3,\n"
                    "      2\n"
                    "    ],\n"
                    "    \"yy\" : \"frames\\/000001.jpg\"\n"
                    "  },\n"
                    "  \"zeta\" : 1\n"
                    "}");
    // The escaped slash reads back unescaped.
    EXPECT_EQ(parseJsonText(text)["alpha"]["yy"], "frames/000001.jpg");
}

TEST(SharedJsonEncoder, WritesNumbersInShortestExactForm)
{
    EXPECT_EQ(writeJsonText(Json::array({0.5, 1.0, -0.0, 0.1, 1e-7, 42}), false), "[0.5,1,0,0.1,1e-07,42]");
}

TEST(SharedJsonEncoder, EscapesControlCharactersAndRepairsInvalidUtf8)
{
    const std::string bad = std::string("a\x01\"\\\n") + "\xC3\xA9" + "\xFF";
    EXPECT_EQ(writeJsonText(Json(bad)), "\"a\\u0001\\\"\\\\\\n\xC3\xA9\xEF\xBF\xBD\"");
}

TEST(SharedJsonEncoder, RefusesNonFiniteNumbersAndLeavesTheFileUntouched)
{
    test::TempDir dir;
    const auto file = dir / "guide.json";
    test::writeText(file, "previous");

    Guide guide;
    guide.recordingID = Uuid::random();
    Step step;
    step.title = "Click";
    step.confidence = std::nan("");
    guide.steps.push_back(step);
    EXPECT_THROW(sharedJSONEncoder().write(guide, file), EncodingError);
    guide.steps[0].confidence = INFINITY;
    EXPECT_THROW(sharedJSONEncoder().encode(guide), EncodingError);
    EXPECT_EQ(readFile(file), "previous");
}

TEST(SharedJsonEncoder, DatesLoseTheirFractionOfASecond)
{
    TranscriptWord unused{"x", 0, 0};
    (void)unused;
    RecordingManifest m;
    m.id = *Uuid::fromString("11111111-2222-3333-4444-555555555555");
    m.createdAt = date("2025-03-04T09:15:27Z") + std::chrono::milliseconds(750);
    const std::string text = sharedJSONEncoder().encode(m);
    EXPECT_NE(text.find("\"createdAt\" : \"2025-03-04T09:15:27Z\""), std::string::npos);
    const auto back = sharedJSONDecoder().decode<RecordingManifest>(text);
    EXPECT_EQ(back.createdAt, date("2025-03-04T09:15:27Z"));
}

TEST(SharedJsonDecoder, ReportsWhatAndWhere)
{
    struct Case {
        const char* text;
        DecodingError::Kind kind;
        const char* path;
    };
    const Case cases[] = {
        {"not json", DecodingError::Kind::dataCorrupted, ""},
        {"[]", DecodingError::Kind::typeMismatch, ""},
        {R"({"text":"a","start":"1","end":2})", DecodingError::Kind::typeMismatch, "start"},
        {R"({"text":"a","end":2})", DecodingError::Kind::keyNotFound, "start"},
        {R"({"text":null,"start":1,"end":2})", DecodingError::Kind::valueNotFound, "text"},
    };
    for (const auto& c : cases) {
        try {
            sharedJSONDecoder().decode<TranscriptWord>(c.text);
            ADD_FAILURE() << c.text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.text;
            EXPECT_EQ(error.path(), c.path) << c.text;
        }
    }
}

namespace {

// `levels` arrays inside each other, in a member of an otherwise plain object.
std::string nestedObject(std::size_t levels)
{
    return "{\"title\":\"T\",\"steps\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

} // namespace

TEST(JsonNesting, CountsArraysAndObjectsOutsideStrings)
{
    struct Case {
        std::string text;
        std::size_t limit;
        bool within;
    };
    const Case cases[] = {
        {"{}", 1, true},
        {"{\"a\":[]}", 1, false},
        {"{\"a\":[]}", 2, true},
        {"[[],[],[]]", 2, true},                  // siblings don't add up
        {"\"[[[[[[\"", 1, true},                 // brackets inside a string
        {"[\"\\\"[[[[\"]", 1, true},            // an escaped quote doesn't end the string
        {"[\"\\\\\",[[[]]]]", 3, false},         // an escaped backslash does
        {"]]]]{", 1, true},                       // closers first never go below zero
        {std::string(513, '['), kMaxJsonNesting, false},
        {std::string(512, '[') + std::string(512, ']'), kMaxJsonNesting, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonNestingWithin(c.text, c.limit), c.within) << c.text.substr(0, 40);
}

// Parsing, copying and freeing recurse once per level: a file nested 200,000 levels deep
// must be refused before any of them runs the stack out. Each stored record is read
// through the same decoder.
TEST(SharedJsonDecoder, RefusesStoredFilesNestedTooDeep)
{
    test::TempDir dir;
    const std::string deep = nestedObject(200'000);
    const auto expectRefused = [&](const char* name, auto read) {
        writeFileAtomically(dir / name, deep);
        try {
            read(dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << name;
        }
    };
    expectRefused("guide.json", [](const auto& file) { sharedJSONDecoder().read<Guide>(file); });
    expectRefused("manifest.json", [](const auto& file) { sharedJSONDecoder().read<RecordingManifest>(file); });
    expectRefused("events.json",
                  [](const auto& file) { sharedJSONDecoder().read<std::vector<TimelineEvent>>(file); });
    EXPECT_THROW(parseJsonText(std::string(200'000, '[') + std::string(200'000, ']')), DecodingError);
    // Deep but within the bound still parses.
    EXPECT_NO_THROW(parseJsonText(nestedObject(kMaxJsonNesting - 1)));
}

TEST(SharedJsonDecoder, DateMustBeIsoText)
{
    const std::string good = R"({"id":"11111111-2222-3333-4444-555555555555","recordingID":"11111111-2222-3333-4444-555555555555",
        "title":"T","createdAt":"2025-03-04T09:15:27Z","updatedAt":"2025-03-04T09:15:27Z","steps":[],"notes":[],
        "generatorVersion":8})";
    EXPECT_NO_THROW(sharedJSONDecoder().decode<Guide>(good));
    std::string number = good;
    number.replace(number.find("\"2025-03-04T09:15:27Z\""), 22, "1741079727");
    EXPECT_THROW(sharedJSONDecoder().decode<Guide>(number), DecodingError);
    std::string text = good;
    text.replace(text.find("2025-03-04T09:15:27Z"), 20, "March 4th 2025");
    EXPECT_THROW(sharedJSONDecoder().decode<Guide>(text), DecodingError);
}

TEST(IsoDate, FormatsAndParses)
{
    const Date d = date("2025-03-04T09:15:27Z");
    EXPECT_EQ(formatIsoDate(d), "2025-03-04T09:15:27Z");
    EXPECT_EQ(parseIsoDate("2025-03-04T11:15:27+02:00"), d);
    EXPECT_EQ(parseIsoDate("2025-03-04T09:15:27.500Z"), d + std::chrono::milliseconds(500));
    for (const char* bad : {"", "2025-03-04", "2025-03-04T09:15:27", "2025-02-30T09:15:27Z", "2025-03-04T25:00:00Z",
                            "2025-03-04T09:15:27Zjunk", " 2025-03-04T09:15:27Z"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

TEST(AtomicFile, ReplacesWholeFileAndKeepsNoTemporaryFiles)
{
    test::TempDir dir;
    const auto file = dir / "a.json";
    writeFileAtomically(file, "first");
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(readFile(file), "second, longer");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A target that cannot be replaced leaves nothing behind.
    std::filesystem::create_directory(dir / "folder");
    test::writeText(dir / "folder" / "inside", "x");
    EXPECT_THROW(writeFileAtomically(dir / "folder", "bytes"), std::system_error);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(AtomicFile, RelativePathsMustStayInsideTheFolder)
{
    struct Case {
        const char* path;
        bool safe;
    };
    for (const auto& c : {Case{"frames/000001.jpg", true}, Case{"uploads/shot.png", true}, Case{"a..b/c", true},
                          Case{"", false}, Case{"/etc/passwd", false}, Case{"../x.jpg", false},
                          Case{"frames/../../x.jpg", false}, Case{"frames/..", false}, Case{"..", false}})
        EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
    EXPECT_EQ(resolveInside("/r", "frames/1.jpg"), std::filesystem::path("/r/frames/1.jpg"));
    EXPECT_FALSE(resolveInside("/r", "../1.jpg"));
}
