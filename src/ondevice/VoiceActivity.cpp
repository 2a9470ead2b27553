#include "ondevice/VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace quorva {

namespace {

constexpr double kFrameSeconds = 0.02;
constexpr double kSilenceFloorDb = -55;  // quieter than this is never speech
constexpr double kAboveBackgroundDb = 15; // speech stands this far above the quietest frames
constexpr double kBelowLoudestDb = 25;   // and need not come nearer the loudest than this
constexpr double kQuietShare = 0.1;      // the background: the quietest tenth of the frames
constexpr double kLoudShare = 0.9;       // the loudest: the loudest tenth

double levelDb(const float* samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return 10 * std::log10(sum / double(std::max<std::size_t>(count, 1)) + 1e-12);
}

double share(std::vector<double> levels, double fraction)
{
    const auto at = std::size_t(fraction * double(levels.size() - 1));
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(at), levels.end());
    return levels[at];
}

// Stretches of frames, [first, last).
struct Run {
    std::size_t first = 0;
    std::size_t last = 0;
};

} // namespace

std::vector<SpeechPiece> speechPieces(const std::vector<float>& samples, int sampleRate,
                                      const VoiceActivityLimits& limits)
{
    std::vector<SpeechPiece> pieces;
    const auto frameLength = std::size_t(std::max(1.0, std::round(kFrameSeconds * sampleRate)));
    const std::size_t frames = (samples.size() + frameLength - 1) / frameLength;
    if (frames == 0 || sampleRate <= 0)
        return pieces;
    const auto framesFor = [&](double seconds) { return std::size_t(std::max(0.0, std::round(seconds / kFrameSeconds))); };

    std::vector<double> levels(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t begin = f * frameLength;
        levels[f] = levelDb(samples.data() + begin, std::min(frameLength, samples.size() - begin));
    }
    const double threshold = std::max(kSilenceFloorDb, std::min(share(levels, kQuietShare) + kAboveBackgroundDb,
                                                                share(levels, kLoudShare) - kBelowLoudestDb));

    // Loud stretches; pauses shorter than a silence join their neighbours;
    // what stays shorter than speech is left out.
    std::vector<Run> runs;
    for (std::size_t f = 0; f < frames; ++f) {
        if (levels[f] <= threshold)
            continue;
        if (!runs.empty() && f - runs.back().last < framesFor(limits.minSilenceSeconds))
            runs.back().last = f + 1;
        else
            runs.push_back({f, f + 1});
    }
    std::erase_if(runs, [&](const Run& r) { return r.last - r.first < std::max<std::size_t>(1, framesFor(limits.minSpeechSeconds)); });

    // Padded, then shared out into pieces no longer than the longest.
    const std::size_t padding = framesFor(limits.paddingSeconds);
    const std::size_t longest = std::max<std::size_t>(1, framesFor(limits.maxPieceSeconds));
    std::vector<Run> shares;
    for (const Run& run : runs) {
        Run padded{run.first > padding ? run.first - padding : 0, std::min(frames, run.last + padding)};
        if (!shares.empty() && padded.first <= shares.back().last)
            padded.first = shares.back().last; // the padding between two stretches is shared
        if (!shares.empty() && padded.last - shares.back().first <= longest) {
            shares.back().last = padded.last;
            continue;
        }
        // Speech that runs on longer than a piece: cut at its quietest
        // frame in the last third of each piece.
        while (padded.last - padded.first > longest) {
            const std::size_t from = padded.first + longest - longest / 3;
            const std::size_t to = padded.first + longest;
            std::size_t cut = from;
            for (std::size_t f = from; f < to; ++f)
                if (levels[f] < levels[cut])
                    cut = f;
            shares.push_back({padded.first, cut});
            padded.first = cut;
        }
        shares.push_back(padded);
    }
    for (const Run& s : shares)
        pieces.push_back({s.first * frameLength, std::min(samples.size(), s.last * frameLength)});
    return pieces;
}

} // namespace quorva
