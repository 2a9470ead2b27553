// The sign-in details found on the frames of a recording, read two ways:
// as generation reads them (the frames that stayed a moment read while
// recording, each against the earlier read most like it, the rest after the
// stop against those) and by reading every frame whole, as it was read
// before any frame was read against another (the engine's read of the
// whole frame enlarged, rows of password dots found by shape) and as a
// whole read is made now (turned over when most of it is dark). A box the
// whole reads find and the incremental read does not cover is a hide lost.
// Shared by the tests on recorded real screens and the benchmarks.
#pragma once

#include "generation/FrameContent.h"
#include "generation/FramePicture.h"
#include "generation/FrameText.h"
#include "generation/PasswordDots.h"
#include "generation/RecordingData.h"
#include "generation/RecordingScreenText.h"
#include "generation/SensitiveMasking.h"
#include "model/Guide.h"
#include "model/SharedJsonCoders.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva::test {

struct FrameHides {
    std::int64_t frame = 0;
    std::vector<FoundBox> whole;       // found by the whole reads
    std::vector<FoundBox> incremental; // found by the incremental read
    std::vector<FoundBox> lost;        // of `whole`, those the incremental read leaves uncovered
};

struct HidesCompared {
    std::vector<FrameHides> frames;

    std::size_t count(std::vector<FoundBox> FrameHides::*which) const
    {
        std::size_t n = 0;
        for (const auto& f : frames)
            n += (f.*which).size();
        return n;
    }
    std::size_t wholeBoxes() const { return count(&FrameHides::whole); }
    std::size_t incrementalBoxes() const { return count(&FrameHides::incremental); }
    std::size_t lostBoxes() const { return count(&FrameHides::lost); }
};

// The box as masking lays it on a picture (a little larger than the text).
inline NormalizedRect laidAsHide(const NormalizedRect& r)
{
    return NormalizedRect{r.x - 0.003, r.y - 0.004, r.width + 0.006, r.height + 0.008}.clampedToUnit();
}

// Whether the hides of `boxes` cover nine tenths of `box` (a detail read a
// pixel narrower or split in two words stays hidden).
inline bool coveredBy(const FoundBox& box, const std::vector<FoundBox>& boxes)
{
    const NormalizedRect target = box.rect.clampedToUnit();
    const double area = target.width * target.height;
    if (!(area > 0))
        return true;
    double covered = 0;
    for (const auto& other : boxes) {
        const NormalizedRect hide = laidAsHide(other.rect);
        const double w = std::min(target.x + target.width, hide.x + hide.width) - std::max(target.x, hide.x);
        const double h = std::min(target.y + target.height, hide.y + hide.height) - std::max(target.y, hide.y);
        if (w > 0 && h > 0)
            covered += w * h;
    }
    return covered >= 0.9 * area;
}

// The frames masking reads for the guide written in the recording folder.
inline std::vector<std::int64_t> guideFrames(const std::filesystem::path& folder, const RecordingData& recording)
{
    const Guide guide = sharedJSONDecoder().read<Guide>(folder / "guide.json");
    return framesToScan(guide.steps, recording);
}

// Compares the two ways of reading on `frames` of the recording in `folder`
// (every frame masking reads for the guide when none is given).
inline HidesCompared compareHidesWithFullRead(const std::filesystem::path& folder,
                                              std::optional<std::vector<std::int64_t>> frames = std::nullopt)
{
    HidesCompared out;
    const RecordingData recording = loadRecordingData(folder);
    const std::vector<std::int64_t> scanned = frames ? *frames : guideFrames(folder, recording);
    const KnownValues known = collectKnownValues(recording.events, {}, true);
    const std::vector<std::string> keys = knownValueKeys(known);

    // As while recording: every frame handed to the reading as the recorder
    // wrote it, none left out for want of time.
    RecordingScreenText::Options options;
    options.lowPriority = false;
    options.mostWaiting = std::size_t(1) << 20;
    const auto width = recording.fingerprints.width;
    const auto height = recording.fingerprints.height;
    auto reading = std::make_shared<RecordingScreenText>(folder, int(width), int(height), options);
    const auto length = static_cast<std::size_t>(width * height);
    for (const auto& frame : recording.manifest.frames) {
        const auto start = std::size_t(frame.index) * length;
        if (start + length > recording.fingerprints.bytes.size())
            continue;
        const auto at = recording.fingerprints.bytes.begin() + static_cast<std::ptrdiff_t>(start);
        reading->frameWritten(frame, std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(length)));
    }
    reading->waitUntilIdle();
    reading->recordingStopped();
    FrameContent content(recording, FrameContent::kDefaultPictureBudget, reading);
    content.readWholeFrames(scanned);

    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    for (const std::int64_t frame : scanned) {
        FrameHides hides;
        hides.frame = frame;
        if (const auto text = content.wholeFrameText(frame).get())
            hides.incremental = sensitiveBoxesInLines(text->copiedLines(), text->width, text->height, keys, known);
        const auto path = recording.framePath(frame);
        const auto bytes = path ? readFileBytes(*path) : std::nullopt;
        const auto picture = bytes ? decodePicture(*bytes) : std::nullopt;
        if (picture && recognizer) {
            const QImage grey = picture->convertToFormat(QImage::Format_Grayscale8);
            // The whole frame enlarged, as the engine reads it.
            if (auto lines = recognizer->recognize(*picture)) {
                writeBulletRows(*lines, grey);
                for (auto& box : sensitiveBoxesInLines(*lines, picture->width(), picture->height(), keys, known))
                    hides.whole.push_back(std::move(box));
            }
            // The whole read as it is made now.
            if (auto lines = readWholeFrame(grey, *recognizer))
                for (auto& box : sensitiveBoxesInLines(*lines, picture->width(), picture->height(), keys, known))
                    hides.whole.push_back(std::move(box));
        }
        for (const auto& box : hides.whole)
            if (!coveredBy(box, hides.incremental))
                hides.lost.push_back(box);
        out.frames.push_back(std::move(hides));
    }
    return out;
}

} // namespace quorva::test
