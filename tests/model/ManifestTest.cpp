#include "Fixtures.h"

#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>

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
