#include "capture/ScreenRecorder.h"

#include "model/FrameFingerprint.h"
#include "model/Logger.h"
#include "platform/JpegWriter.h"

#include <algorithm>
#include <pthread.h>
#include <fmt/format.h>

namespace quorva {

namespace {
const Logger& screenRecorderLog()
{
    static const Logger logger("ScreenRecorder");
    return logger;
}
} // namespace

ScreenRecorder::ScreenRecorder(std::filesystem::path framesDirectory, int captureWidth, int captureHeight,
                               double startUptime, JpegWriterFunction writeJpegFunction)
    : framesDirectory_(std::move(framesDirectory)),
      fingerprintWidth_(fingerprint::kWidth),
      fingerprintHeight_(fingerprint::heightFor(captureWidth, captureHeight)),
      startUptime_(startUptime),
      writeJpeg_(writeJpegFunction ? std::move(writeJpegFunction) : JpegWriterFunction(&writeJpeg))
{
}

ScreenRecorder::~ScreenRecorder()
{
    if (source_ || writer_.joinable())
        stop();
}

void ScreenRecorder::start(std::unique_ptr<FrameSource> source)
{
    writer_ = std::thread([this] { writerLoop(); });
    try {
        source->start([this](CapturedFrame&& frame) { handleFrame(std::move(frame)); },
                      [this](const std::string& description) {
                          std::lock_guard lock(mutex_);
                          streamError_ = description;
                      });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            quitting_ = true;
        }
        changed_.notify_all();
        writer_.join();
        throw;
    }
    source_ = std::move(source);
}

void ScreenRecorder::handleFrame(CapturedFrame&& frame)
{
    // The fingerprint is made where the frame lies (for a screen grab, the
    // shared-memory segment); the frame is copied out only when it is kept.
    if (!frame.isValid())
        return;
    const FramePixels pixels = frame.pixels();
    auto print = fingerprint::make(pixels.data, pixels.width, pixels.height, pixels.bytesPerRow, fingerprintWidth_,
                                   fingerprintHeight_);
    if (!print)
        return;
    if (lastQueuedFingerprint_ && !fingerprint::differ(*lastQueuedFingerprint_, *print, fingerprint::kChangeThreshold))
        return;
    lastQueuedFingerprint_ = *print;
    const double time = std::max(0.0, frame.hostTime - startUptime_);
    handToWriter(PendingFrame{frame.takeImage(), time, std::move(*print)});
}

void ScreenRecorder::handToWriter(PendingFrame frame)
{
    {
        std::lock_guard lock(mutex_);
        if (isWriting_) {
            pending_ = std::move(frame); // the newest waiting frame wins
            return;
        }
        isWriting_ = true;
        current_ = std::move(frame);
    }
    changed_.notify_all();
}

void ScreenRecorder::writerLoop()
{
    pthread_setname_np(pthread_self(), "quorva-writer");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return current_.has_value() || quitting_; });
        if (!current_)
            return; // quitting with nothing left to write
        PendingFrame frame = std::move(*current_);
        current_.reset();
        lock.unlock();
        write(frame);
        lock.lock();
        if (pending_) {
            current_ = std::move(pending_);
            pending_.reset();
        } else {
            isWriting_ = false;
            changed_.notify_all();
        }
    }
}

void ScreenRecorder::write(const PendingFrame& frame)
{
    std::int64_t index = 0;
    {
        std::lock_guard lock(outputMutex_);
        index = static_cast<std::int64_t>(frames_.size());
    }
    const std::string name = fmt::format("{:06d}.jpg", index);
    if (!writeJpeg_(frame.image, framesDirectory_ / name, kJpegQuality)) {
        // The next frame takes this index, so the numbering stays gap-free.
        screenRecorderLog().error("Frame {} could not be written", name);
        std::lock_guard lock(outputMutex_);
        ++failedWritesInARow_;
        return;
    }
    const FrameRecord record{index, frame.time, "frames/" + name};
    {
        std::lock_guard lock(outputMutex_);
        failedWritesInARow_ = 0;
        frames_.push_back(record);
        fingerprintData_.insert(fingerprintData_.end(), frame.fingerprint.begin(), frame.fingerprint.end());
    }
    if (observer_)
        observer_->frameWritten(record, frame.fingerprint);
}

ScreenRecorder::Progress ScreenRecorder::progressSince(std::size_t knownFrames) const
{
    Progress progress;
    std::lock_guard lock(outputMutex_);
    progress.failedWritesInARow = failedWritesInARow_;
    if (knownFrames >= frames_.size())
        return progress;
    progress.frames.assign(frames_.begin() + static_cast<std::ptrdiff_t>(knownFrames), frames_.end());
    const std::size_t perFrame = frames_.empty() ? 0 : fingerprintData_.size() / frames_.size();
    progress.fingerprints.assign(fingerprintData_.begin() + static_cast<std::ptrdiff_t>(knownFrames * perFrame),
                                 fingerprintData_.end());
    return progress;
}

ScreenRecorder::Output ScreenRecorder::stop()
{
    if (source_) {
        source_->stop(); // after this no frame arrives any more
        source_.reset();
    }
    if (writer_.joinable()) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !isWriting_; }); // drain the chain
            quitting_ = true;
        }
        changed_.notify_all();
        writer_.join();
    }
    Output output;
    {
        std::lock_guard lock(mutex_);
        output.error = streamError_;
    }
    std::lock_guard lock(outputMutex_);
    output.frames = std::move(frames_);
    output.fingerprints = std::move(fingerprintData_);
    frames_.clear();
    fingerprintData_.clear();
    return output;
}

} // namespace quorva
