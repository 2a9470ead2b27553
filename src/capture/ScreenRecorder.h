#pragma once

#include "model/RecordingManifest.h"
#include "platform/FrameSource.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorva {

// Watches the frames of one recording as they are written (the reading of
// their text while recording). Made when the recording starts.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // A frame whose file was just written, with its fingerprint. On the
    // recorder's writer thread: returns at once.
    virtual void frameWritten(const FrameRecord& frame, const std::vector<std::uint8_t>& fingerprint) = 0;
    // A button or a key that is no typed character went down `time` seconds
    // into the recording: the frame on screen then may be a step's picture,
    // however briefly it stayed. On the thread that reads input; returns at once.
    virtual void inputAt(double time) { (void)time; }
    // The recording stopped: no frame comes any more. Once, before its
    // files are written.
    virtual void recordingStopped() = 0;
    // The recording was not kept (it failed to start, or to stop).
    virtual void recordingAbandoned() = 0;
};

// Makes the observer of one recording, given its folder and its fingerprints'
// size; none watches nothing.
using FrameObserverFactory = std::function<std::shared_ptr<FrameObserver>(
    const std::filesystem::path& folder, int fingerprintWidth, int fingerprintHeight)>;

// Captures the recorded screen through a FrameSource, keeps a frame only when
// its grey fingerprint differs from that of the last frame it took, writes
// kept frames as "%06d.jpg" into the frames folder and collects one
// fingerprint per written frame.
//
// Threads: frames arrive on the source's thread (the sample side); JPEG
// encoding runs on the recorder's writer thread. One frame is written at a
// time and at most one waits; a newer frame replaces the waiting one, so a
// slow disk drops intermediate frames instead of growing memory.
class ScreenRecorder {
public:
    struct PendingFrame {
        BgraImage image;
        double time = 0;
        std::vector<std::uint8_t> fingerprint;
    };

    struct Output {
        std::vector<FrameRecord> frames;        // index order, gap-free
        std::vector<std::uint8_t> fingerprints; // frames.size() * 160 * fingerprintHeight bytes
        std::optional<std::string> error;       // why the stream stopped on its own, if it did
    };

    // What was written after the first `knownFrames` frames, for the saves
    // of a recording in progress. Any thread.
    struct Progress {
        std::vector<FrameRecord> frames;
        std::vector<std::uint8_t> fingerprints; // of `frames`
        int failedWritesInARow = 0;             // frame files that could not be written since the last success
    };

    // Writes one frame file; true when the file was written.
    using JpegWriterFunction = std::function<bool(const BgraImage&, const std::filesystem::path&, double quality)>;

    static constexpr double kJpegQuality = 0.9;

    ScreenRecorder(std::filesystem::path framesDirectory, int captureWidth, int captureHeight, double startUptime,
                   JpegWriterFunction writeJpeg = {});
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Told of every frame written; set before start().
    void setFrameObserver(std::shared_ptr<FrameObserver> observer) { observer_ = std::move(observer); }

    int fingerprintWidth() const { return fingerprintWidth_; }
    int fingerprintHeight() const { return fingerprintHeight_; }

    // Starts the stream; returns once it runs. Throws the source's error, in
    // which case nothing is kept.
    void start(std::unique_ptr<FrameSource> source);

    // Stops the stream, waits until every frame already handed to the writer
    // is on disk and returns what was written. Never throws.
    Output stop();

    Progress progressSince(std::size_t knownFrames) const;

    // One delivered frame (called on the source's thread; public for tests).
    void handleFrame(CapturedFrame&& frame);

private:
    void handToWriter(PendingFrame frame);
    void writerLoop();
    void write(const PendingFrame& frame);

    const std::filesystem::path framesDirectory_;
    const int fingerprintWidth_;
    const int fingerprintHeight_;
    const double startUptime_;
    const JpegWriterFunction writeJpeg_;
    std::shared_ptr<FrameObserver> observer_;

    std::unique_ptr<FrameSource> source_;

    // Sample side only.
    std::optional<std::vector<std::uint8_t>> lastQueuedFingerprint_;

    // Guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool isWriting_ = false;
    std::optional<PendingFrame> current_;
    std::optional<PendingFrame> pending_;
    std::optional<std::string> streamError_;
    bool quitting_ = false;

    std::thread writer_;

    // Written by the writer thread, read by progressSince(); guarded by outputMutex_.
    mutable std::mutex outputMutex_;
    std::vector<FrameRecord> frames_;
    std::vector<std::uint8_t> fingerprintData_;
    int failedWritesInARow_ = 0;
};

} // namespace quorva
