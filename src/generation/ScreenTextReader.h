#pragma once

#include "generation/FrameText.h"
#include "model/RecordingManifest.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorva {

// Reads the frames of one recording one after another, each against the
// frame read before that looks most like it (only where they differ, see
// FrameText.h), and a frame whose file holds what an earlier one held takes
// that text. It keeps what it read to read the next frames against. Not
// thread-safe: one reader per reading thread or process.
class ScreenTextReader {
public:
    struct Read {
        std::shared_ptr<const FrameText> text;
        bool alike = false;        // the file showed what an earlier one showed: nothing was read
        std::int64_t sameAs = -1;  // alike: the frame read then
        FrameReadCost cost;
    };

    ScreenTextReader(std::filesystem::path folder, int fingerprintWidth, int fingerprintHeight,
                     std::size_t picturesKept = 8);

    const std::filesystem::path& folder() const { return folder_; }

    // Reads one frame of the folder. Nothing when its file can't be read or
    // decoded, when recognition fails, or when `cancel` is set before it is done.
    std::optional<Read> read(const FrameRecord& frame, const std::vector<std::uint8_t>& fingerprint,
                             TextRecognizer& recognizer, const std::atomic<bool>* cancel = nullptr);

private:
    // One content of frame files that was read.
    struct Seen {
        std::string key;
        std::int64_t frame = 0;
        std::filesystem::path file;
        std::vector<std::uint8_t> fingerprint;
        std::shared_ptr<const FrameText> text;
    };

    std::shared_ptr<const QImage> pictureOf(const Seen& earlier);
    void keepPicture(const std::string& key, std::shared_ptr<const QImage> picture);
    std::vector<FrameTextSource> othersAlike(const std::vector<std::uint8_t>& fingerprint, const QSize& size,
                                             const QRect& region, const std::string& primary);

    std::filesystem::path folder_;
    int fingerprintWidth_ = 0;
    int fingerprintHeight_ = 0;
    std::size_t fingerprintLength_ = 0;
    std::size_t picturesKept_ = 8;
    std::vector<Seen> seen_;
    std::list<std::pair<std::string, std::shared_ptr<const QImage>>> pictures_; // most recent first
};

// How far two fingerprints of one size lie apart: the pixels whose grey
// values lie 25 or more apart, then the sum of all differences. Smaller is
// more alike.
std::pair<std::int64_t, std::int64_t> fingerprintDistance(const std::uint8_t* a, const std::uint8_t* b,
                                                          std::size_t length);
// The same inside the part of two width x height fingerprints that covers
// `region` of a picture of `pictureSize`, with the pixels of that part.
struct RegionDistance {
    std::int64_t changed = 0;
    std::int64_t sum = 0;
    std::int64_t pixels = 0;

    // Whether the region may show alike: no more than half of it changed.
    bool mostlyAlike() const { return changed * 2 <= pixels; }
    friend bool operator==(const RegionDistance&, const RegionDistance&) = default;
};
RegionDistance fingerprintDistance(const std::uint8_t* a, const std::uint8_t* b, int width, int height,
                                   const QSize& pictureSize, const QRect& region);

} // namespace quorva
