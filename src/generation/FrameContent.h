#pragma once

#include "generation/RecordingData.h"
#include "generation/TextRecognizer.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace quorva {

// The threads that read text off frames: each keeps its own recogniser for
// as long as it lives. A task on it never waits for another task of it.
QThreadPool& recognitionPool();

// The frames of one generation run as its stages need them, shared by step
// building and masking and kept for the whole run: decoded pictures and the
// lines read off whole frames, each keyed by the content of the frame file,
// so that a picture is decoded and a frame read once however many frame
// indices, steps and stages show it. Thread-safe.
class FrameContent {
public:
    // Decoded pictures are kept up to this many bytes (about 60 frames of
    // 1920 x 1080); past it the least recently used go, to be decoded again
    // if needed. Results never depend on it.
    static constexpr std::size_t kDefaultPictureBudget = std::size_t(512) << 20;

    explicit FrameContent(const RecordingData& recording, std::size_t pictureBudget = kDefaultPictureBudget);
    ~FrameContent();
    FrameContent(const FrameContent&) = delete;
    FrameContent& operator=(const FrameContent&) = delete;

    // The decoded picture of a frame; nothing for an unknown frame, an unsafe
    // stored path or an unreadable file.
    std::shared_ptr<const QImage> picture(std::int64_t frameIndex);

    // The text of a whole frame as masking reads it, with the picture's size.
    struct WholeFrameText {
        std::vector<RecognizedLine> lines;
        int width = 0;
        int height = 0;
    };
    using WholeFrameTextFuture = std::shared_future<std::optional<WholeFrameText>>;

    // Read on the recognition pool the first time any frame with this content
    // asks (so a caller may ask early and collect later); nothing when the
    // frame cannot be loaded or read.
    WholeFrameTextFuture wholeFrameText(std::int64_t frameIndex);

    // How often a frame file was decoded, and read whole (for tests and benchmarks).
    int decodes() const;
    int wholeFrameReads() const;
    // The regions of whole frames read so far, shared by all frames of the run.
    const RegionReadCache& regionReads() const { return regions_; }

private:
    struct Entry; // one content of frame files
    // The entry of a frame, with the file's bytes when they were just read.
    std::shared_ptr<Entry> entryFor(std::int64_t frameIndex, std::string* bytes);
    std::shared_ptr<const QImage> pictureOf(const std::shared_ptr<Entry>& entry, std::string bytes);

    const RecordingData& recording_;
    const std::size_t pictureBudget_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, std::shared_ptr<Entry>> byIndex_;
    std::map<std::string, std::shared_ptr<Entry>> byContent_;
    std::list<std::shared_ptr<Entry>> recentlyUsed_; // entries holding a picture, most recent first
    std::size_t pictureBytes_ = 0;
    int decodes_ = 0;
    int wholeFrameReads_ = 0;
    RegionReadCache regions_;
    // Tasks still running on the pool refer to this object; it waits for them.
    std::vector<WholeFrameTextFuture> running_;
};

} // namespace quorva
