#include "capture/RecordingController.h"

#include "model/Logger.h"
#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"
#include "platform/PulseAudioSource.h"
#include "platform/X11ScreenSource.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <unistd.h>

namespace quorva {

namespace fs = std::filesystem;

namespace {
const Logger& log()
{
    static const Logger logger("Recording");
    return logger;
}

constexpr double kLongestCaptureSide = 3840;
} // namespace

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
    fs::remove(*directory_ / RecordingFiles::frames, ec); // fails unless empty
    if (!ec && fs::remove(*directory_, ec) && !ec)
        directory_.reset();
}

void RecordingController::start(bool narration, std::optional<RecordTarget> target)
{
    directory_ = store_.makeFramesFolder(sessionID_);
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
        recorder->start(services_.screen->makeFrameSource(resolved.filter, static_cast<int>(width),
                                                          static_cast<int>(height)));
        screenRecorder_ = std::move(recorder);
    } catch (...) {
        display_.reset();
        onlyBundleID_.reset();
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
            if (inputTracker_)
                inputTracker_->start();
        } catch (const std::exception& error) {
            // Input is optional: the recording goes on without events.
            log().error("The input tracker could not be started: {}", error.what());
            inputTracker_.reset();
        }
    }
    if (!inputTracker_ || !inputTracker_->capturesKeyboard())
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
            log().error("Microphone could not be started: {}", error.what());
            warnings_.push_back(microphoneWarningPrefix + error.what());
        }
    }
}

Uuid RecordingController::stop()
{
    if (stopped_)
        throw RecordingError::noDisplay();
    stopped_ = true;
    const double stopTime = services_.clock->now();

    std::vector<TimelineEvent> events;
    const bool keyboard = inputTracker_ && inputTracker_->capturesKeyboard();
    if (inputTracker_) {
        events = inputTracker_->stop();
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
    if (screenRecorder_) {
        output = screenRecorder_->stop();
        fingerprintHeight = screenRecorder_->fingerprintHeight();
        screenRecorder_.reset();
    }

    if (!directory_ || !display_)
        throw RecordingError::noDisplay();
    if (!output || output->frames.empty()) {
        removeEmptyFolder();
        throw RecordingError::noFrames(output ? output->error : std::nullopt);
    }

    RecordingManifest manifest;
    manifest.id = sessionID_;
    manifest.createdAt = startDate_;
    manifest.duration = stopTime - startUptime_;
    manifest.display = *display_;
    manifest.fingerprintWidth = RecordingManifest::standardFingerprintWidth;
    manifest.fingerprintHeight = fingerprintHeight;
    manifest.frames = output->frames;
    if (firstBuffer) {
        manifest.audioFile = RecordingFiles::audio;
        manifest.audioStartOffset = *firstBuffer - startUptime_;
    }
    manifest.capabilities = {keyboard, accessibilityTrusted(), manifest.audioFile.has_value()};
    manifest.formatVersion = RecordingManifest::currentFormatVersion;

    const auto& bytes = output->fingerprints;
    writeFileAtomically(*directory_ / RecordingFiles::fingerprints,
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kRecordFileWrite);
    sharedJSONEncoder().write(events, *directory_ / RecordingFiles::events);
    sharedJSONEncoder().write(manifest, *directory_ / RecordingFiles::manifest);
    return sessionID_;
}

} // namespace quorva
