#include "Fixtures.h"

#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

using namespace quorva;

namespace {

Json manifestJson()
{
    return parseJsonText(sharedJSONEncoder().encode(test::sampleManifest()));
}

RecordingManifest decode(const Json& json)
{
    return sharedJSONDecoder().decode<RecordingManifest>(json.dump());
}

} // namespace

TEST(ManifestCoding, AudioFileIsTheOnlyOptionalMember)
{
    Json json = manifestJson();
    json.erase("audioFile");
    EXPECT_FALSE(decode(json).audioFile);
    json["audioFile"] = nullptr;
    const auto m = decode(json);
    EXPECT_FALSE(m.audioFile);
    EXPECT_FALSE(parseJsonText(sharedJSONEncoder().encode(m)).contains("audioFile"));

    const Json full = manifestJson();
    for (const auto& [key, value] : full.items()) {
        if (key == "audioFile")
            continue;
        Json missing = manifestJson();
        missing.erase(key);
        EXPECT_THROW(decode(missing), DecodingError) << key;
    }
}

TEST(ManifestCoding, UnknownMembersAreDroppedAndEmptyFramesAreValid)
{
    Json json = manifestJson();
    json["futureMember"] = 3;
    json["frames"] = Json::array();
    const auto m = decode(json);
    EXPECT_TRUE(m.frames.empty());
    EXPECT_FALSE(parseJsonText(sharedJSONEncoder().encode(m)).contains("futureMember"));
}

// Stored numbers reached conversions unchecked: a duration of 1e300 became a
// whole number of seconds for the library row (undefined), and a frame count
// for the video. A number beyond any recording fails the manifest as damaged.
struct StoredNumberCase {
    const char* name;
    const char* member; // "frames.time" is the first frame's time
    const char* text;   // the number exactly as stored
    bool readable;
};

void PrintTo(const StoredNumberCase& c, std::ostream* os) { *os << c.name; }

class ManifestNumber : public ::testing::TestWithParam<StoredNumberCase> {};

TEST_P(ManifestNumber, IsReadOnlyWithinTheRangeOfARecording)
{
    Json json = manifestJson();
    const std::string member = GetParam().member;
    const std::string marker = "@stored-number@";
    if (member == "frames.time")
        json["frames"][0]["time"] = marker;
    else
        json[member] = marker;
    std::string text = json.dump();
    text.replace(text.find('"' + marker + '"'), marker.size() + 2, GetParam().text);
    const double expected = std::strtod(GetParam().text, nullptr);

    if (GetParam().readable) {
        const auto m = sharedJSONDecoder().decode<RecordingManifest>(text);
        const double read = member == "duration"           ? m.duration
                            : member == "audioStartOffset" ? m.audioStartOffset
                                                           : m.frames[0].time;
        EXPECT_EQ(read, expected);
    } else {
        try {
            sharedJSONDecoder().decode<RecordingManifest>(text);
            FAIL() << "read " << GetParam().text << " as a " << member;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ManifestCoding, ManifestNumber,
    ::testing::Values(StoredNumberCase{"AnOrdinaryDuration", "duration", "12.5", true},
                      StoredNumberCase{"NoDuration", "duration", "0", true},
                      StoredNumberCase{"ADurationOfFourMonths", "duration", "10000000", true},
                      StoredNumberCase{"AHugeDuration", "duration", "1e300", false},
                      StoredNumberCase{"TheLargestDoubleAsDuration", "duration", "1.7976931348623157e308", false},
                      StoredNumberCase{"ANegativeDuration", "duration", "-1", false},
                      StoredNumberCase{"AHugeNegativeDuration", "duration", "-1e300", false},
                      StoredNumberCase{"ADurationJustBeyondTheRange", "duration", "10000000.5", false},
                      StoredNumberCase{"AnAudioOffsetBeforeTheStart", "audioStartOffset", "-0.25", true},
                      StoredNumberCase{"AHugeAudioOffset", "audioStartOffset", "1e300", false},
                      StoredNumberCase{"AHugeNegativeAudioOffset", "audioStartOffset", "-1e300", false},
                      StoredNumberCase{"AnOrdinaryFrameTime", "frames.time", "3.5", true},
                      StoredNumberCase{"AHugeFrameTime", "frames.time", "1e300", false},
                      StoredNumberCase{"TheLowestDoubleAsFrameTime", "frames.time", "-1.7976931348623157e308", false}),
    [](const ::testing::TestParamInfo<StoredNumberCase>& info) { return std::string(info.param.name); });

TEST(ManifestCoding, MembersAreWrittenInAlphabeticalOrder)
{
    std::vector<std::string> keys;
    const Json full = manifestJson();
    for (const auto& [key, value] : full.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"audioFile", "audioStartOffset", "capabilities", "createdAt", "display",
                                              "duration", "fingerprintHeight", "fingerprintWidth", "formatVersion",
                                              "frames", "id"}));
}

TEST(ManifestCoding, DisplayIdentifierIsUnsigned32Bit)
{
    Json json = manifestJson();
    json["display"]["displayID"] = 4294967295u;
    EXPECT_EQ(decode(json).display.displayID, 4294967295u);
    json["display"]["displayID"] = -1;
    EXPECT_THROW(decode(json), DecodingError);
    json["display"]["displayID"] = 4294967296ll;
    EXPECT_THROW(decode(json), DecodingError);
}

TEST(TranscriptCoding, AWordWithATextTimeFailsTheWholeTranscript)
{
    EXPECT_THROW(sharedJSONDecoder().decode<std::vector<TranscriptWord>>(
                     R"([{"text":"a","start":0,"end":1},{"text":"b","start":"1","end":2}])"),
                 DecodingError);
}

TEST(FrameRecord, FileNamesAndSafeResolution)
{
    EXPECT_EQ(FrameRecord::fileName(42), "frames/000042.jpg");
    EXPECT_EQ(FrameRecord::fileName(1234567), "frames/1234567.jpg");
    const FrameRecord good{0, 0, "frames/000000.jpg"};
    EXPECT_EQ(good.resolvedIn("/rec"), std::filesystem::path("/rec/frames/000000.jpg"));
    for (const char* bad : {"/etc/passwd", "../other/frames/000000.jpg", "frames/../../x.jpg"})
        EXPECT_FALSE((FrameRecord{0, 0, bad}.resolvedIn("/rec"))) << bad;
}
