#include "SpeechLikeAudio.h"

#include "ondevice/VoiceActivity.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using test::atSecond;
using test::silence;
using test::speech;

// A piece in seconds, as the cases write them.
struct Span {
    double from;
    double to;
};

struct PiecesCase {
    const char* name;
    std::vector<test::Stretch> narration;
    std::vector<Span> speech;   // every one lies whole inside one piece
    std::size_t pieces;         // how many pieces there are
    std::vector<double> cutsNear; // pieces end within 0.15 s of these (continuous speech)
};

void PrintTo(const PiecesCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpeechPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(SpeechPieces, CutAtSilencesIntoPiecesOfAtMostHalfAMinute)
{
    const PiecesCase& c = GetParam();
    const std::vector<float> samples = test::narration(c.narration);
    const auto pieces = speechPieces(samples, test::kNarrationRate);
    ASSERT_EQ(pieces.size(), c.pieces);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(pieces[i].begin, pieces[i].end);
        EXPECT_LE(pieces[i].end, samples.size());
        EXPECT_LE(pieces[i].end - pieces[i].begin, atSecond(30));
        if (i > 0) {
            EXPECT_LE(pieces[i - 1].end, pieces[i].begin) << "in order, not overlapping";
        }
    }
    for (const Span& s : c.speech) {
        SCOPED_TRACE(testing::Message() << "speech " << s.from << "–" << s.to);
        const auto holder = std::find_if(pieces.begin(), pieces.end(), [&](const SpeechPiece& p) {
            return p.begin <= atSecond(s.from) && atSecond(s.to) <= p.end;
        });
        EXPECT_NE(holder, pieces.end()) << "the speech is cut or left out";
    }
    for (std::size_t i = 0; i < c.cutsNear.size() && i < pieces.size(); ++i) {
        EXPECT_NEAR(double(pieces[i].end) / test::kNarrationRate, c.cutsNear[i], 0.15) << "cut " << i;
    }
}

const PiecesCase kPiecesCases[] = {
    {"OnlyBackgroundNoise", {silence(20)}, {}, 0, {}},
    {"TwoBurstsShareOnePiece", {silence(1), speech(3), silence(2), speech(4), silence(1)}, {{1, 4}, {6, 10}}, 1, {}},
    // 1–9, 12–20 | 24–33, 40–50 | 70–75: each piece as long as it may be.
    {"BurstsOverMoreThanAMinute",
     {silence(1), speech(8), silence(3), speech(8), silence(4), speech(9), silence(7), speech(10), silence(20),
      speech(5), silence(2)},
     {{1, 9}, {12, 20}, {24, 33}, {40, 50}, {70, 75}},
     3,
     {}},
    // Quieter moments too short for a pause: the pieces end at the quietest
    // of them in each piece's last third.
    {"SpeechWithoutASilenceIsCutAtItsQuietestMoment",
     {speech(23), speech(0.1, -34), speech(26), speech(0.1, -34), speech(20)},
     {},
     3,
     {23.05, 49.15}},
    {"QuietVoiceOverNoise", {silence(2), speech(3, -42), silence(2)}, {{2, 5}}, 1, {}},
    {"ClickIsNoSpeech", {silence(2), speech(0.04, -10), silence(2)}, {}, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Narrations, SpeechPieces, ::testing::ValuesIn(kPiecesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpeechPieces, DigitalSilenceAndNoAudioGiveNoPiece)
{
    EXPECT_TRUE(speechPieces(std::vector<float>(atSecond(5), 0.0f), test::kNarrationRate).empty());
    EXPECT_TRUE(speechPieces({}, test::kNarrationRate).empty());
}

TEST(SpeechPieces, SpeechToTheVeryEndsIsKeptWhole)
{
    const auto samples = test::narration({speech(4)});
    const auto pieces = speechPieces(samples, test::kNarrationRate);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], (SpeechPiece{0, samples.size()}));
}

} // namespace
} // namespace quorva
