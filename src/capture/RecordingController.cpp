#include "capture/RecordingController.h"
#include "capture/ScreenEcho.h"

#include "model/Logger.h"
#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"
#include "model/UnicodeText.h"
#include "model/WriteFailure.h"
#include "platform/PulseAudioSource.h"
#include "platform/X11ScreenSource.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace quorva {

namespace fs = std::filesystem;

namespace {
const Logger& recordingControllerLog()
{
    static const Logger logger("Recording");
    return logger;
}

constexpr double kLongestCaptureSide = 3840;
// Frame files that fail in a row before the recording asks to be stopped.
constexpr int kFailedFrameWritesBeforeStop = 8;
constexpr auto kProgressCheck = std::chrono::milliseconds(250);

// Writes `bytes` at `offset` of `file`, cutting off whatever an earlier
// failed write left beyond it. Throws std::system_error.
void writeAt(const fs::path& file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t size)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
    auto fail = [&] {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot write " + file.string());
    };
    if (::ftruncate(fd, static_cast<off_t>(offset)) != 0)
        fail();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail();
        done += static_cast<std::size_t>(n);
    }
    if (::fdatasync(fd) != 0)
        fail();
    ::close(fd);
}

// An empty file whose name says something of the recording (it takes no
// data block, but a file entry). Failures are ignored.
void touchMarker(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Renames the mark of how far the recording got (this takes no space); made
// afresh when it is not there. Failures are ignored.
void moveMarker(const fs::path& folder, const char* from, const char* to)
{
    if (::rename((folder / from).c_str(), (folder / to).c_str()) != 0)
        touchMarker(folder / to);
}

} // namespace

std::vector<TimelineEvent> maskAllTyping(std::vector<TimelineEvent> events)
{
    for (auto& event : events) {
        if (!event.key || event.key->kind != KeyInfo::Kind::text)
            continue;
        const std::size_t count = std::max<std::size_t>(1, text::graphemeCount(event.key->text));
        std::string bullets;
        for (std::size_t i = 0; i < count; ++i)
            bullets += "•";
        event.key->text = bullets;
    }
    return events;
}

std::string diskFullMessage(const fs::path& where)
{
    return "The disk is full: there is no space left on " + diskName(where) + " to write to " + where.string()
           + ". Free some space on it, then record again.";
}

std::optional<std::uint64_t> freeDiskSpace(const fs::path& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

RecordingServices RecordingServices::desktop()
{
    RecordingServices services;
    services.screen = std::make_shared<X11ScreenPlatform>();
    services.makeAudioSource = [] { return std::make_unique<PulseAudioSource>(); };
    services.ownProcessID = static_cast<std::int64_t>(::getpid());
    return services;
}

std::pair<std::int64_t, std::int64_t> captureSizeFor(double pointWidth, double pointHeight, double scale)
{
    double w = pointWidth * scale;
    double h = pointHeight * scale;
    const double longest = std::max(w, h);
    if (longest > kLongestCaptureSide) {
        w *= kLongestCaptureSide / longest;
        h *= kLongestCaptureSide / longest;
    }
    auto even = [](double v) { return static_cast<std::int64_t>(std::round(v)) & ~std::int64_t{1}; };
    return {even(w), even(h)};
}

RecordingController::RecordingController(SessionStore store, RecordingServices services)
    : sessionID_(Uuid::random()), startDate_(now()), store_(std::move(store)), services_(std::move(services)),
      trustCheck_(services_.accessibilityTrusted)
{
    if (!services_.clock)
        services_.clock = &UptimeClock::system();
    if (services_.ownProcessID == 0)
        services_.ownProcessID = static_cast<std::int64_t>(::getpid());
}

RecordingController::~RecordingController()
{
    endProgressSaves();
    if (frameObserver_)
        frameObserver_->recordingStopped();
    // A recording dropped without stop() still releases every device.
    if (inputTracker_)
        inputTracker_->stop();
    if (audioRecorder_)
        audioRecorder_->stop();
    if (screenRecorder_)
        screenRecorder_->stop();
}

bool RecordingController::accessibilityTrusted() const
{
    // A bus that stopped answering must not hold up starting or stopping.
    return trustCheck_.ask(services_.accessibilityCheckDeadline).value_or(false);
}

RecordingController::Resolved RecordingController::resolveTarget(const std::optional<RecordTarget>& target)
{
    if (!services_.screen)
        throw RecordingError::noDisplay();
    const ShareableContent content = services_.screen->shareableContent();

    std::vector<ShareableApplication> own;
    for (const auto& app : content.applications)
        if (app.processID == services_.ownProcessID)
            own.push_back(app);

    if (target && target->kind == RecordTarget::Kind::window) {
        const auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                         [&](const ShareableWindow& w) { return w.windowID == target->id; });
        if (window != content.windows.end() && window->owner) {
            if (content.displays.empty())
                throw RecordingError::noDisplay();
            // The display holding the larger part of the window; the first wins a tie.
            const ShareableDisplay* best = &content.displays.front();
            double bestArea = 0;
            for (const auto& display : content.displays) {
                const double area = display.frame.intersected(window->frame).area();
                if (area > bestArea) {
                    bestArea = area;
                    best = &display;
                }
            }
            onlyBundleID_ = window->owner->bundleID;
            return {ContentFilter{*best, ContentFilter::Mode::includingApplications, {*window->owner}}, *window->owner};
        }
    }

    std::optional<std::uint32_t> wanted;
    if (target && target->kind == RecordTarget::Kind::display)
        wanted = target->id;
    else
        wanted = services_.screen->displayUnderPointer();

    if (content.displays.empty())
        throw RecordingError::noDisplay();
    const ShareableDisplay* chosen = &content.displays.front();
    if (wanted)
        for (const auto& display : content.displays)
            if (display.displayID == *wanted) {
                chosen = &display;
                break;
            }
    return {ContentFilter{*chosen, ContentFilter::Mode::excludingApplications, own}, std::nullopt};
}

void RecordingController::removeEmptyFolder()
{
    if (!directory_)
        return;
    // Only a folder that holds nothing but an empty "frames" folder goes:
    // anything captured stays.
    std::error_code ec;
    if (fs::is_empty(*directory_ / RecordingFiles::frames, ec) && !ec) {
        // The saves of the recording in progress, of a recording without frames.
        for (const char* name : {RecordingFiles::progressManifest, RecordingFiles::events, RecordingFiles::fingerprints,
                                 RecordingFiles::recordingMarker, RecordingFiles::stoppingMarker})
            fs::remove(*directory_ / name, ec);
        removeAtomicWriteLeftovers(*directory_);
    }
    fs::remove(*directory_ / RecordingFiles::frames, ec); // fails unless empty
    if (!ec && fs::remove(*directory_, ec) && !ec)
        directory_.reset();
}

void RecordingController::start(bool narration, std::optional<RecordTarget> target)
{
    {
        const auto free = services_.freeSpace ? services_.freeSpace(store_.root()) : freeDiskSpace(store_.root());
        if (free && *free < services_.freeSpaceMargin)
            throw RecordingError::diskFull(diskFullMessage(store_.root()));
    }
    try {
        directory_ = store_.makeFramesFolder(sessionID_);
    } catch (const std::exception& error) {
        if (isDiskFull(error))
            throw RecordingError::diskFull(diskFullMessage(store_.root()));
        throw;
    }
    touchMarker(*directory_ / RecordingFiles::recordingMarker);
    try {
        Resolved resolved = resolveTarget(target);
        const ShareableDisplay& shown = resolved.filter.display;
        const auto [width, height] = captureSizeFor(shown.frame.width, shown.frame.height, shown.scale);
        if (width <= 0 || height <= 0)
            throw RecordingError::noDisplay();
        if (resolved.activate)
            services_.screen->activate(*resolved.activate);
        display_ = DisplayInfo{shown.displayID, shown.frame.width, shown.frame.height, width, height};
        displayBounds_ = {shown.frame.x, shown.frame.y, shown.frame.width, shown.frame.height};

        startUptime_ = services_.clock->now();
        auto recorder = std::make_unique<ScreenRecorder>(*directory_ / RecordingFiles::frames, static_cast<int>(width),
                                                         static_cast<int>(height), startUptime_, services_.writeJpeg);
        if (services_.observeFrames) {
            frameObserver_ = services_.observeFrames(*directory_, recorder->fingerprintWidth(),
                                                     recorder->fingerprintHeight());
            recorder->setFrameObserver(frameObserver_);
        }
        recorder->start(services_.screen->makeFrameSource(resolved.filter, static_cast<int>(width),
                                                          static_cast<int>(height)));
        screenRecorder_ = std::move(recorder);
    } catch (...) {
        display_.reset();
        onlyBundleID_.reset();
        if (frameObserver_)
            frameObserver_->recordingAbandoned();
        frameObserver_.reset();
        removeEmptyFolder();
        throw;
    }

    if (services_.makeInputTracker) {
        InputTrackingOptions options;
        options.startUptime = startUptime_;
        options.displayBounds = displayBounds_;
        options.onlyBundleID = onlyBundleID_;
        try {
            inputTracker_ = services_.makeInputTracker(options);
            if (inputTracker_ && frameObserver_)
                inputTracker_->setPressListener([observer = std::weak_ptr<FrameObserver>(frameObserver_)](double time) {
                    if (const auto watching = observer.lock())
                        watching->inputAt(time);
                });
            if (inputTracker_)
                inputTracker_->start();
        } catch (const std::exception& error) {
            // Input is optional: the recording goes on without events.
            recordingControllerLog().error("The input tracker could not be started: {}", error.what());
            inputTracker_.reset();
        }
    }
    keyboard_ = inputTracker_ && inputTracker_->capturesKeyboard();
    if (!keyboard_)
        warnings_.push_back(keyboardWarning);
    if (!accessibilityTrusted())
        warnings_.push_back(accessibilityWarning);

    if (narration) {
        try {
            auto audio = std::make_unique<AudioRecorder>(
                services_.makeAudioSource ? services_.makeAudioSource() : nullptr, *services_.clock);
            try {
                audio->start(*directory_ / RecordingFiles::audio);
            } catch (...) {
                audio->stop(); // finishes a file that may have been made
                throw;
            }
            audioRecorder_ = std::move(audio);
        } catch (const std::exception& error) {
            recordingControllerLog().error("Microphone could not be started: {}", error.what());
            warnings_.push_back(microphoneWarningPrefix + error.what());
        }
    }

    // The recording can be recovered from here on: its manifest so far is on
    // disk before the first frame, and saved again as it grows.
    saveProgress();
    progressThread_ = std::thread([this] { progressLoop(); });
}

RecordingManifest RecordingController::manifestNow(double duration, const std::vector<FrameRecord>& frames,
                                                   int fingerprintHeight, bool keyboard,
                                                   std::optional<double> firstBuffer) const
{
    RecordingManifest manifest;
    manifest.id = sessionID_;
    manifest.createdAt = startDate_;
    manifest.duration = duration;
    manifest.display = *display_;
    manifest.fingerprintWidth = RecordingManifest::standardFingerprintWidth;
    manifest.fingerprintHeight = fingerprintHeight;
    manifest.frames = frames;
    if (firstBuffer) {
        manifest.audioFile = RecordingFiles::audio;
        manifest.audioStartOffset = *firstBuffer - startUptime_;
    }
    manifest.capabilities = {keyboard, accessibilityTrusted(), manifest.audioFile.has_value()};
    manifest.formatVersion = RecordingManifest::currentFormatVersion;
    return manifest;
}

void RecordingController::saveProgress()
{
    std::lock_guard saving(saveMutex_);
    if (stopped_ || !directory_ || !display_ || !screenRecorder_)
        return;
    const double duration = services_.clock->now() - startUptime_;
    ScreenRecorder::Progress progress = screenRecorder_->progressSince(savedFrames_.size());
    checkDiskSpace(progress.failedWritesInARow);
    try {
        const fs::path folder = *directory_;
        if (!progress.fingerprints.empty() || savedFingerprintBytes_ == 0) {
            writeAt(folder / RecordingFiles::fingerprints, savedFingerprintBytes_, progress.fingerprints.data(),
                    progress.fingerprints.size());
        }
        std::vector<FrameRecord> frames = savedFrames_;
        frames.insert(frames.end(), progress.frames.begin(), progress.frames.end());
        // Typed characters go to disk only as bullets until stop() has
        // decided which of them may be kept as typed.
        std::vector<TimelineEvent> events;
        if (inputTracker_)
            events = maskAllTyping(inputTracker_->eventsSoFar());
        sharedJSONEncoder().write(events, folder / RecordingFiles::events);
        const std::optional<double> firstBuffer =
            audioRecorder_ ? audioRecorder_->firstBufferHostSeconds() : std::nullopt;
        const int fingerprintHeight = screenRecorder_->fingerprintHeight();
        sharedJSONEncoder().write(manifestNow(duration, frames, fingerprintHeight > 0 ? fingerprintHeight : 1,
                                              keyboard_, firstBuffer),
                                  folder / RecordingFiles::progressManifest);
        savedFingerprintBytes_ += progress.fingerprints.size();
        savedFrames_ = std::move(frames);
        savedWithNarration_ = firstBuffer.has_value();
    } catch (const std::exception& error) {
        recordingControllerLog().error("The recording so far could not be saved: {}", error.what());
        if (isDiskFull(error)) {
            std::lock_guard lock(progressMutex_);
            if (!stopRequest_)
                stopRequest_ = diskFullMessage(*directory_);
        }
    }
}

void RecordingController::checkDiskSpace(int failedWritesInARow)
{
    const auto free = services_.freeSpace ? services_.freeSpace(*directory_) : freeDiskSpace(*directory_);
    const bool low = free && *free < services_.freeSpaceMargin;
    std::lock_guard lock(progressMutex_);
    if (stopRequest_)
        return;
    if (low)
        stopRequest_ = "The disk is almost full, so the recording was stopped to keep what it holds (less than "
                       + std::to_string(services_.freeSpaceMargin >> 20) + " MB free on " + diskName(*directory_)
                       + ", which holds " + directory_->string() + "). Free some space on it, then record again.";
    else if (failedWritesInARow >= kFailedFrameWritesBeforeStop)
        stopRequest_ = "The screen could no longer be saved to " + directory_->string()
                       + ", so the recording was stopped to keep what it holds.";
    if (stopRequest_)
        recordingControllerLog().error("Stopping the recording: {}", *stopRequest_);
}

std::optional<std::string> RecordingController::stopRequest() const
{
    std::lock_guard lock(progressMutex_);
    return stopRequest_;
}

void RecordingController::progressLoop()
{
    using Clock = std::chrono::steady_clock;
    auto lastSave = Clock::now();
    std::unique_lock lock(progressMutex_);
    while (!progressQuit_) {
        progressWake_.wait_for(lock, kProgressCheck, [this] { return progressQuit_; });
        if (progressQuit_)
            break;
        lock.unlock();
        bool due = Clock::now() - lastSave >= std::chrono::duration<double>(services_.progressInterval);
        if (!due) {
            std::lock_guard saving(saveMutex_);
            // The first frame is saved at once: the recording is recoverable from its first second.
            due = savedFrames_.empty() && screenRecorder_ && !screenRecorder_->progressSince(0).frames.empty();
            // So is the narration's first sound, which may come after the first save.
            due = due || (!savedWithNarration_ && audioRecorder_ && audioRecorder_->firstBufferHostSeconds());
        }
        if (due) {
            saveProgress();
            lastSave = Clock::now();
        } else if (directory_) {
            std::lock_guard saving(saveMutex_);
            if (screenRecorder_)
                checkDiskSpace(screenRecorder_->progressSince(savedFrames_.size()).failedWritesInARow);
        }
        lock.lock();
    }
}

void RecordingController::endProgressSaves()
{
    {
        std::lock_guard lock(progressMutex_);
        progressQuit_ = true;
    }
    progressWake_.notify_all();
    if (progressThread_.joinable())
        progressThread_.join();
}

Uuid RecordingController::stop()
{
    endProgressSaves();
    // What was recorded since the last save is saved first: the passes over
    // the clicks and keys below take a while, and a recording cut off during
    // them is recovered with everything it recorded.
    saveProgress();
    {
        std::lock_guard saving(saveMutex_);
        if (stopped_)
            throw RecordingError::noDisplay();
        stopped_ = true;
    }
    // A recording cut off from here on was cut off while it was being saved.
    if (directory_)
        moveMarker(*directory_, RecordingFiles::recordingMarker, RecordingFiles::stoppingMarker);
    const double stopTime = services_.clock->now();

    std::vector<TimelineEvent> events;
    const bool keyboard = inputTracker_ && inputTracker_->capturesKeyboard();
    // Held in memory only: the text of keys whose field was not known.
    std::vector<TypingToConfirm> toConfirm;
    std::optional<CaptureEvidence> evidence;
    if (inputTracker_) {
        events = inputTracker_->stop();
        toConfirm = inputTracker_->typingToConfirm();
        evidence = inputTracker_->evidence();
        inputTracker_.reset();
    }
    std::optional<double> firstBuffer;
    if (audioRecorder_) {
        audioRecorder_->stop();
        firstBuffer = audioRecorder_->firstBufferHostSeconds();
        audioRecorder_.reset();
    }
    std::optional<ScreenRecorder::Output> output;
    int fingerprintHeight = 0;
    int failedFrameWrites = 0;
    if (screenRecorder_) {
        output = screenRecorder_->stop();
        fingerprintHeight = screenRecorder_->fingerprintHeight();
        failedFrameWrites = screenRecorder_->progressSince(SIZE_MAX).failedWritesInARow;
        screenRecorder_.reset();
    }
    // Whatever follows, nothing more is read of the frames while stopping.
    std::shared_ptr<FrameObserver> observer = std::move(frameObserver_);
    if (observer)
        observer->recordingStopped();
    struct Abandon {
        std::shared_ptr<FrameObserver>& observer;
        bool kept = false;
        ~Abandon()
        {
            if (observer && !kept)
                observer->recordingAbandoned();
        }
    } abandon{observer};

    if (!directory_ || !display_)
        throw RecordingError::noDisplay();
    if (!output || output->frames.empty()) {
        removeEmptyFolder();
        if (failedFrameWrites > 0) {
            const auto free = services_.freeSpace ? services_.freeSpace(store_.root()) : freeDiskSpace(store_.root());
            if (free && *free < services_.freeSpaceMargin)
                throw RecordingError::diskFull(diskFullMessage(store_.root()));
            throw RecordingError::framesNotWritten(store_.root().string());
        }
        throw RecordingError::noFrames(output ? output->error : std::nullopt);
    }

    // Keys typed into a terminal that tells nothing of its screen stay
    // bullets unless the recorded screen shows them echoed; decided before
    // events.json is written.
    if (!toConfirm.empty() && services_.readFrameText) {
        const auto deadline = std::chrono::steady_clock::now()
                              + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(services_.screenEchoBudget));
        const auto echo = keepTypingEchoedOnScreen(
            events, toConfirm, output->frames,
            [this](const FrameRecord& frame, const FrameRecord* compared) -> std::optional<std::vector<std::string>> {
                const auto path = frame.resolvedIn(*directory_);
                const auto other = compared ? compared->resolvedIn(*directory_) : std::nullopt;
                if (!path || (compared && !other))
                    return std::nullopt;
                return services_.readFrameText(*path, other);
            },
            deadline);
        recordingControllerLog().info("Typing into terminals that tell nothing of their screens: {} runs kept as the "
                                      "screen echoed them, {} hidden ({} of them left unread: the time ran out)",
                                      echo.kept, echo.hidden, echo.unread);
    }

    const RecordingManifest manifest =
        manifestNow(stopTime - startUptime_, output->frames, fingerprintHeight, keyboard, firstBuffer);

    try {
        const auto& bytes = output->fingerprints;
        writeFileAtomically(*directory_ / RecordingFiles::fingerprints,
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            kRecordFileWrite);
        sharedJSONEncoder().write(events, *directory_ / RecordingFiles::events);
        // What the tracker's stop decided from, so that it can be replayed.
        if (evidence)
            writeCaptureEvidence(*evidence, *directory_);
        // Its guide is generated next: a generation cut off is taken up again.
        touchMarker(*directory_ / RecordingFiles::generatingMarker);
        sharedJSONEncoder().write(manifest, *directory_ / RecordingFiles::manifest);
    } catch (const std::exception& error) {
        // What was saved while recording stays, so the next start recovers it.
        if (isDiskFull(error)) {
            moveMarker(*directory_, RecordingFiles::stoppingMarker, RecordingFiles::diskFullMarker);
            throw RecordingError::diskFull(diskFullMessage(*directory_)
                                           + " What was recorded so far is kept, and the recording is finished as "
                                             "soon as some space is free.");
        }
        throw;
    }
    std::error_code ec;
    fs::remove(*directory_ / RecordingFiles::progressManifest, ec);
    fs::remove(*directory_ / RecordingFiles::stoppingMarker, ec);
    fs::remove(*directory_ / RecordingFiles::recordingMarker, ec);
    abandon.kept = true;
    return sessionID_;
}

} // namespace quorva
