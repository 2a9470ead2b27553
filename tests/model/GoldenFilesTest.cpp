// The exact bytes of every record file, pinned by golden files: readers in
// the field rely on member names, order, escaping and date form.

#include "Fixtures.h"

#include "model/AtomicFile.h"
#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quorva;

namespace {

std::string golden(const char* name)
{
    return readFile(std::filesystem::path(QUORVA_TEST_DATA) / name);
}

// QUORVA_WRITE_GOLDEN=1 rewrites the files instead of comparing (then review the diff).
template <class T>
void checkGolden(const char* name, const T& value)
{
    const std::string bytes = sharedJSONEncoder().encode(value) + "\n";
    if (std::getenv("QUORVA_WRITE_GOLDEN")) {
        writeFileAtomically(std::filesystem::path(QUORVA_TEST_DATA) / name, bytes);
        return;
    }
    EXPECT_EQ(bytes, golden(name));
    const T back = sharedJSONDecoder().decode<T>(golden(name));
    EXPECT_TRUE(back == value) << name << " does not read back equal";
}

} // namespace

TEST(GoldenFiles, Guide) { checkGolden("guide.json", test::sampleGuide()); }
TEST(GoldenFiles, Manifest) { checkGolden("manifest.json", test::sampleManifest()); }
TEST(GoldenFiles, Events) { checkGolden("events.json", test::sampleEvents()); }
TEST(GoldenFiles, Transcript) { checkGolden("transcript.json", test::sampleTranscript()); }

TEST(GoldenFiles, EmptyTranscriptIsTwoCharacters)
{
    EXPECT_EQ(sharedJSONEncoder().encode(std::vector<TranscriptWord>{}), "[]");
    EXPECT_TRUE(sharedJSONDecoder().decode<std::vector<TranscriptWord>>("[]").empty());
}
