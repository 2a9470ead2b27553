#pragma once

#include "generation/FrameText.h"
#include "generation/RecordingData.h"
#include "generation/TextRecognizer.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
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

class RecordingScreenText;

// The threads that read text off frames: each keeps its own recogniser for
// as long as it lives. A task on it never waits for another task of it.
// At most four (each recogniser holds its model and working memory).
QThreadPool& recognitionPool();

// Gives the memory freed by the program back to the system (the allocator
// keeps it otherwise: a generation's pictures and a recogniser's working
// memory would stay with the process after it).
void releaseFreedMemory();

// The frames of one generation run as its stages need them, shared by step
// building and masking and kept for the whole run: decoded pictures and the
// text of whole frames, each keyed by the content of the frame file, so
// that a picture is decoded and a frame read once however many frame
// indices, steps and stages show it. What was read while recording is taken
// as it is; any other frame is read against the frame read before that looks
// most like it, only where the two differ (see FrameText.h). Thread-safe.
class FrameContent {
public:
    // Decoded pictures are kept up to this many bytes (eight frames of
    // 1920 x 1080); past it the least recently used go, to be decoded again
    // if needed. Results never depend on it.
    static constexpr std::size_t kDefaultPictureBudget = std::size_t(64) << 20;

    explicit FrameContent(const RecordingData& recording, std::size_t pictureBudget = kDefaultPictureBudget,
                          std::shared_ptr<RecordingScreenText> readWhileRecording = nullptr);
    ~FrameContent();
    FrameContent(const FrameContent&) = delete;
    FrameContent& operator=(const FrameContent&) = delete;

    // The decoded picture of a frame; nothing for an unknown frame, an unsafe
    // stored path or an unreadable file.
    std::shared_ptr<const QImage> picture(std::int64_t frameIndex);

    // A frame's picture whose first `rows(height)` rows are the frame's
    // (see decodePictureDownTo); the whole picture when it is at hand.
    // Nothing as for `picture`. The last few are kept.
    std::shared_ptr<const QImage> pictureDownTo(std::int64_t frameIndex, const std::function<int(int height)>& rows);

    using WholeFrameTextFuture = std::shared_future<std::shared_ptr<const FrameText>>;

    // The text of a whole frame as masking reads it; nothing (a null text)
    // when the frame cannot be loaded or read. Read on the recognition pool
    // the first time any frame with this content asks (so a caller may ask
    // early and collect later).
    WholeFrameTextFuture wholeFrameText(std::int64_t frameIndex);

    // Starts the reading of several frames at once, in runs of frames
    // that follow one another, each read against those read before it.
    void readWholeFrames(const std::vector<std::int64_t>& frameIndices);

    // Waits for the texts of these frames, telling `done` how many of them are
    // ready each time one more is.
    void waitForWholeFrames(const std::vector<std::int64_t>& frameIndices,
                            const std::function<void(std::size_t ready, std::size_t of)>& done = {});

    // How often a frame file was decoded; how many frames were read (whole
    // or in part) and of them read whole; how many texts were taken from the
    // reading done while recording (for tests and benchmarks).
    int decodes() const;
    int wholeFrameReads() const;
    int wholeReads() const;
    int textsFromRecording() const;

private:
    struct Entry; // one content of frame files
    // The entry of a frame, with the file's bytes when they were just read.
    std::shared_ptr<Entry> entryFor(std::int64_t frameIndex, std::string* bytes);
    std::shared_ptr<const QImage> pictureOf(const std::shared_ptr<Entry>& entry, std::string bytes);
    using Texts = std::map<std::int64_t, std::shared_ptr<const FrameText>>;
    // Reads a run of frames in order (on the recognition pool), each against
    // those of `known` and those read before it in the run.
    void readRun(const std::vector<std::pair<std::int64_t, std::shared_ptr<Entry>>>& run, Texts known);
    // The frames of `read` to read `frameIndex` against.
    std::vector<std::int64_t> referenceCandidates(std::int64_t frameIndex, const Texts& read) const;
    // A frame's picture in grey, as text is read (a few kept).
    std::shared_ptr<const QImage> greyPicture(std::int64_t frameIndex);
    // Frames of `read`, other than `primary`, whose fingerprints show a
    // region of `frameIndex` alike (at most two, the most alike first).
    std::vector<FrameTextSource> othersAlike(std::int64_t frameIndex, std::int64_t primary, const QSize& size,
                                             const QRect& region, const Texts& read);

    // Declared first, so that it goes last: once the pictures and texts of
    // the run are freed, the memory they took goes back to the system.
    struct ReleaseFreedMemory {
        ~ReleaseFreedMemory();
    } release_;
    const RecordingData& recording_;
    const std::size_t pictureBudget_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, std::shared_ptr<Entry>> byIndex_;
    std::map<std::string, std::shared_ptr<Entry>> byContent_;
    std::list<std::shared_ptr<Entry>> recentlyUsed_; // entries holding a picture, most recent first
    std::size_t pictureBytes_ = 0;
    int decodes_ = 0;
    int wholeFrameReads_ = 0;
    int wholeReads_ = 0;
    int textsFromRecording_ = 0;
    // The texts read while recording, and those read in this run, by frame index.
    Texts recorded_;
    Texts finished_;
    struct Top {
        std::shared_ptr<Entry> entry;
        int rows = 0;
        std::shared_ptr<const QImage> picture;
    };
    static constexpr std::size_t kTopsKept = 4;
    std::list<Top> tops_; // pictures decoded down to some row, most recent first
    static constexpr std::size_t kGreysKept = 8;
    std::list<std::pair<std::int64_t, std::shared_ptr<const QImage>>> greys_; // most recent first
    // Tasks still running on the pool refer to this object; it waits for them.
    std::vector<std::shared_future<void>> running_;
};

} // namespace quorva
