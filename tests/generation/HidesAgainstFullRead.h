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

// Whether the hides of `boxes` cover nine tenths of what `box` shows on
// the frame (`grey`): the pixels inside it that stand out from its
// background, those joined to its edges left out (a field's outline, which
// a read of the field's text may or may not take in). A hide may be a
// little larger or smaller than another read's box of the same detail; what
// matters is that it hides the detail.
inline bool coveredBy(const FoundBox& box, const std::vector<FoundBox>& boxes, const QImage& grey)
{
    const int w = grey.width();
    const int h = grey.height();
    const NormalizedRect r = box.rect.clampedToUnit();
    const QRect pixels = QRect(QPoint(int(r.x * w), int(r.y * h)),
                               QPoint(int((r.x + r.width) * w) - 1, int((r.y + r.height) * h) - 1))
                             .intersected(grey.rect());
    if (pixels.width() < 3 || pixels.height() < 3)
        return true;
    std::vector<int> border;
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
        border.push_back(grey.constScanLine(pixels.top())[x]);
        border.push_back(grey.constScanLine(pixels.bottom())[x]);
    }
    std::nth_element(border.begin(), border.begin() + static_cast<std::ptrdiff_t>(border.size() / 2), border.end());
    const int background = border[border.size() / 2];
    const int bw = pixels.width();
    const int bh = pixels.height();
    // 1: ink; 0: background, or a frame round the box (a mark reaching
    // across half its width and half its height: a field's outline).
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(bw) * bh);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            ink[std::size_t(y) * bw + x] =
                std::abs(int(grey.constScanLine(pixels.top() + y)[pixels.left() + x]) - background) >= 48;
    std::vector<std::uint8_t> seen(ink.size(), 0);
    std::vector<std::pair<int, int>> stack, members;
    for (int y0 = 0; y0 < bh; ++y0)
        for (int x0 = 0; x0 < bw; ++x0) {
            if (!ink[std::size_t(y0) * bw + x0] || seen[std::size_t(y0) * bw + x0])
                continue;
            seen[std::size_t(y0) * bw + x0] = 1;
            stack.assign(1, {x0, y0});
            members.clear();
            int left = x0, right = x0, top = y0, bottom = y0;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                members.emplace_back(x, y);
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < bw && ny < bh && ink[std::size_t(ny) * bw + nx]
                            && !seen[std::size_t(ny) * bw + nx]) {
                            seen[std::size_t(ny) * bw + nx] = 1;
                            stack.emplace_back(nx, ny);
                        }
                    }
            }
            if ((right - left + 1) * 2 >= bw && (bottom - top + 1) * 2 >= bh)
                for (const auto& [x, y] : members)
                    ink[std::size_t(y) * bw + x] = 0;
        }
    std::vector<NormalizedRect> hides;
    for (const auto& other : boxes)
        hides.push_back(laidAsHide(other.rect));
    std::int64_t shown = 0;
    std::int64_t hidden = 0;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            if (!ink[std::size_t(y) * bw + x])
                continue;
            ++shown;
            const NormalizedPoint at{(pixels.left() + x + 0.5) / w, (pixels.top() + y + 0.5) / h};
            hidden += std::any_of(hides.begin(), hides.end(), [&](const NormalizedRect& hide) { return hide.contains(at); });
        }
    return shown == 0 || hidden * 10 >= shown * 9;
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
        const QImage grey = picture ? picture->convertToFormat(QImage::Format_Grayscale8) : QImage();
        if (picture && recognizer) {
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
            if (grey.isNull() || !coveredBy(box, hides.incremental, grey))
                hides.lost.push_back(box);
        out.frames.push_back(std::move(hides));
    }
    return out;
}

} // namespace quorva::test
