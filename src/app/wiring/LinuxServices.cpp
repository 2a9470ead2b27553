#include "app/wiring/LinuxServices.h"

#include "app/MainThreadInputTracking.h"
#include "app/ScreenReadingWhileRecording.h"

#include "capture/InputTracker.h"
#include "capture/Permissions.h"
#include "capture/RecordPickerPanel.h"
#include "capture/RecordPickerView.h" // the panel's inline accessors need it whole
#include "capture/RecordingController.h"
#include "capture/SessionMerger.h"
#include "document/StepRenderCache.h"
#include "generation/TextRecognizer.h"
#include "model/Logger.h"
#include "model/UserDefaults.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/LinuxPermissions.h"
#include "platform/PulseAudioSource.h"
#include "platform/X11RecordPickerSource.h"
#include "platform/X11ScreenSource.h"

#include <QImage>
#include <QWidget>

#include <unistd.h>

namespace quorva {

namespace {

// The text lines of a recorded frame, read on the calling thread with its
// own recogniser, within the box where it differs from `compared`
// (JPEG noise aside): what changed between the two is read, not the whole
// screen. None when a frame or the engine cannot be loaded.
std::optional<std::vector<std::string>> readFrameLines(const std::filesystem::path& frame,
                                                       const std::optional<std::filesystem::path>& compared)
{
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    QImage picture(QString::fromStdString(frame.string()));
    if (!recognizer || picture.isNull())
        return std::nullopt;
    if (compared) {
        QImage other(QString::fromStdString(compared->string()));
        if (other.isNull())
            return std::nullopt;
        if (other.size() == picture.size()) {
            picture = picture.convertToFormat(QImage::Format_RGB32);
            other = other.convertToFormat(QImage::Format_RGB32);
            constexpr int kNoise = 48; // per channel: JPEG's own wobble stays below
            constexpr int kMargin = 16; // pixels kept round the box, so its lines are whole
            int first = -1;
            int last = -1;
            int left = picture.width();
            int right = -1;
            for (int y = 0; y < picture.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(other.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    if (std::abs(qRed(a[x]) - qRed(b[x])) > kNoise || std::abs(qGreen(a[x]) - qGreen(b[x])) > kNoise
                        || std::abs(qBlue(a[x]) - qBlue(b[x])) > kNoise) {
                        if (first < 0)
                            first = y;
                        last = y;
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            if (first < 0)
                return std::vector<std::string>{}; // nothing changed: nothing shows anew
            // The box of what changed, on the window's own background.
            const QRect changed = QRect(QPoint(left, first), QPoint(right, last))
                                      .adjusted(-kMargin, -kMargin, kMargin, kMargin)
                                      .intersected(picture.rect());
            picture = picture.copy(changed);
        }
    }
    const auto lines = recognizer->recognizeFoundLines(picture);
    if (!lines)
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(lines->size());
    for (const auto& line : *lines)
        out.push_back(line.text);
    return out;
}

const Logger& log()
{
    static const Logger logger("App");
    return logger;
}

// --- Recording -----------------------------------------------------------------

class ControllerSession final : public RecordingSession {
public:
    ControllerSession(const SessionStore& store, RecordingServices services)
        : controller_(store, std::move(services))
    {
    }
    void start(bool narration, const RecordTarget& target) override { controller_.start(narration, target); }
    Uuid stop() override { return controller_.stop(); }
    std::vector<std::string> warnings() const override { return controller_.warnings(); }
    std::optional<std::string> stopRequest() const override { return controller_.stopRequest(); }
    std::optional<std::filesystem::path> folder() const override { return controller_.directory(); }

private:
    RecordingController controller_;
};

class LinuxRecording final : public RecordingBackend {
public:
    LinuxRecording(SessionStore store, std::shared_ptr<PermissionPlatform> permissions)
        : store_(std::move(store)), permissions_(std::move(permissions)), screen_(std::make_shared<X11ScreenPlatform>())
    {
    }
    std::unique_ptr<RecordingSession> makeSession() override
    {
        RecordingServices services;
        services.screen = screen_;
        services.makeInputTracker = MainThreadInputTracking::wrap(x11InputTrackerFactory());
        services.makeAudioSource = [] { return std::make_unique<PulseAudioSource>(); };
        services.accessibilityTrusted = atspiTrustCheck();
        services.readFrameText = readFrameLines;
        services.observeFrames = ScreenReadingWhileRecording::factory();
        services.ownProcessID = ::getpid();
        return std::make_unique<ControllerSession>(store_, std::move(services));
    }
    bool microphoneAuthorized() override
    {
        return permissions_ && permissions_->status(PermissionKind::microphone) == PermissionStatus::granted;
    }
    std::shared_ptr<ScreenCapturePlatform> screen() const { return screen_; }

private:
    SessionStore store_;
    std::shared_ptr<PermissionPlatform> permissions_;
    std::shared_ptr<ScreenCapturePlatform> screen_;
};

class Merging final : public ShotMerging {
public:
    void checkCompatible(const std::filesystem::path& shot, const std::filesystem::path& existing) override
    {
        SessionMerger::checkCompatible(shot, existing);
    }
    void merge(const std::filesystem::path& shot, const std::filesystem::path& existing) override
    {
        SessionMerger::merge(shot, existing);
    }
};

// --- Permissions -----------------------------------------------------------------

class PermissionsAdapter final : public PermissionService {
public:
    PermissionsAdapter(std::shared_ptr<PermissionPlatform> platform, UserDefaults& defaults)
        : platform_(std::move(platform)), permissions_(*platform_, defaults)
    {
    }
    PermissionStatus status(PermissionKind kind) override { return platform_->status(kind); }
    void request(PermissionKind kind, std::function<void(bool)> done) override { done(permissions_.request(kind)); }
    void openSettings(PermissionKind kind) override
    {
        if (auto sentence = permissions_.openSettings(kind))
            log().notice("{}", *sentence);
    }

private:
    std::shared_ptr<PermissionPlatform> platform_;
    Permissions permissions_;
};

// --- The record picker ---------------------------------------------------------------

// The floating picker of a display or window, anchored to the library window
// when asked to and that window is on screen.
class PanelRecordPicker final : public RecordPicker {
public:
    explicit PanelRecordPicker(std::function<QWidget*()> libraryWindow)
        : libraryWindow_(std::move(libraryWindow)),
          panel_([]() -> std::shared_ptr<RecordPickerSource> { return std::make_shared<X11RecordPickerSource>(); })
    {
    }
    bool isShowing() const override { return panel_.isOpen(); }
    void show(bool attachToLibrary, const std::string& hint, std::function<void(RecordTarget)> onPick,
              std::function<void()> onCancel) override
    {
        panel_.show(attachToLibrary, libraryWindow_ ? libraryWindow_() : nullptr, hint, std::move(onPick),
                    std::move(onCancel));
    }
    void close(bool reactivatePrevious) override { panel_.close(reactivatePrevious); }

private:
    std::function<QWidget*()> libraryWindow_;
    RecordPickerPanel panel_;
};

class SharedCaches final : public PictureCaches {
public:
    void emptySharedCaches() override { StepRenderCache::shared().removeAllObjects(); }
};

} // namespace

std::unique_ptr<RecordingBackend> makeLinuxRecordingBackend(const SessionStore& store,
                                                            std::shared_ptr<PermissionPlatform> permissions)
{
    return std::make_unique<LinuxRecording>(store, std::move(permissions));
}

std::unique_ptr<ShotMerging> makeSessionMerging()
{
    return std::make_unique<Merging>();
}

std::shared_ptr<PermissionPlatform> makeLinuxPermissionPlatform()
{
    return std::make_shared<LinuxPermissions>();
}

std::unique_ptr<PermissionService> makePermissionService(std::shared_ptr<PermissionPlatform> platform,
                                                         UserDefaults& defaults)
{
    return std::make_unique<PermissionsAdapter>(std::move(platform), defaults);
}

std::unique_ptr<RecordPicker> makeRecordPicker(std::function<QWidget*()> libraryWindow)
{
    return std::make_unique<PanelRecordPicker>(std::move(libraryWindow));
}

std::unique_ptr<PictureCaches> makePictureCaches()
{
    return std::make_unique<SharedCaches>();
}

} // namespace quorva
