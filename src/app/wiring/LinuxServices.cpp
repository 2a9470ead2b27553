#include "app/wiring/LinuxServices.h"

#include "capture/HotKey.h"
#include "capture/InputTracker.h"
#include "capture/Permissions.h"
#include "capture/RecordingController.h"
#include "capture/SessionMerger.h"
#include "document/StepRenderCache.h"
#include "model/Logger.h"
#include "model/UserDefaults.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/LinuxPermissions.h"
#include "platform/PulseAudioSource.h"
#include "platform/X11HotKeyRegistrar.h"
#include "platform/X11ScreenSource.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace quorva {

namespace {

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
        services.makeInputTracker = x11InputTrackerFactory();
        services.makeAudioSource = [] { return std::make_unique<PulseAudioSource>(); };
        services.accessibilityTrusted = atspiTrustCheck();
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

// --- Global shortcuts ------------------------------------------------------------

class HotKeyAdapter final : public GlobalHotKey {
public:
    HotKeyAdapter(HotKeyRegistrar& registrar, UserDefaults& defaults, std::uint32_t id, const std::string& key,
                  const Shortcut& standard, std::function<void()> action)
        : key_(registrar, defaults, id, key, standard, std::move(action))
    {
    }
    Shortcut shortcut() const override { return key_.shortcut(); }
    bool isRegistered() const override { return key_.isRegistered(); }
    bool registerNow() override
    {
        key_.registerShortcut();
        return key_.isRegistered();
    }
    void unregister() override { key_.unregisterShortcut(); }
    std::optional<ShortcutProblem> update(const Shortcut& c) override { return key_.update(c); }

private:
    quorva::HotKey key_;
};

class X11HotKeys final : public HotKeyService {
public:
    explicit X11HotKeys(UserDefaults& defaults) : defaults_(defaults) {}
    std::unique_ptr<GlobalHotKey> make(std::uint32_t id, const std::string& key, const Shortcut& standard,
                                       std::function<void()> action) override
    {
        return std::make_unique<HotKeyAdapter>(registrar_, defaults_, id, key, standard, std::move(action));
    }

private:
    UserDefaults& defaults_;
    X11HotKeyRegistrar registrar_;
};

// --- The display picker ------------------------------------------------------------

class DisplayPicker final : public RecordPicker {
public:
    bool isShowing() const override { return dialog_ && dialog_->isVisible(); }
    void show(bool, const std::string& hint, std::function<void(RecordTarget)> onPick,
              std::function<void()> onCancel) override
    {
        close(false);
        auto* dialog = new QDialog();
        dialog->setObjectName("recordPicker");
        dialog->setWindowTitle("Record");
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel("Choose the display to record. Press " + QString::fromStdString(hint) +
                                         " again to stop.",
                                     dialog));
        std::vector<ShareableDisplay> displays;
        try {
            displays = screen_.shareableContent().displays;
        } catch (const std::exception& error) {
            layout->addWidget(new QLabel(QString::fromStdString(error.what()), dialog));
        }
        int number = 0;
        for (const auto& display : displays) {
            auto* button = new QPushButton(QString("Display %1 — %2 × %3")
                                               .arg(++number)
                                               .arg(int(display.frame.width))
                                               .arg(int(display.frame.height)),
                                           dialog);
            const std::uint32_t id = display.displayID;
            QObject::connect(button, &QPushButton::clicked, dialog, [this, dialog, id, onPick] {
                dialog_ = nullptr;
                dialog->close();
                onPick(RecordTarget::display(id));
            });
            layout->addWidget(button);
        }
        layout->addWidget(new QLabel("Recording a single window comes in a later version.", dialog));
        auto* cancel = new QPushButton("Cancel", dialog);
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
        QObject::connect(dialog, &QDialog::rejected, dialog, [this, onCancel] {
            dialog_ = nullptr;
            onCancel();
        });
        dialog_ = dialog;
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    void close(bool) override
    {
        if (dialog_) {
            auto* dialog = dialog_.data();
            dialog_ = nullptr;
            dialog->disconnect();
            dialog->close();
        }
    }

private:
    QPointer<QDialog> dialog_;
    X11ScreenPlatform screen_;
};

class StandInGeneration final : public GenerationDriver {
public:
    Guide build(const std::filesystem::path&, const std::optional<SpeechModelLocation>&,
                const GenerationProgress&) override
    {
        throw std::runtime_error(
            "Making a guide from a recording isn't available in this version of Quorva yet. The recording is saved "
            "and can be turned into a guide once it is.");
    }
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

std::unique_ptr<HotKeyService> makeX11HotKeyService(UserDefaults& defaults)
{
    return std::make_unique<X11HotKeys>(defaults);
}

std::unique_ptr<RecordPicker> makeDisplayPicker()
{
    return std::make_unique<DisplayPicker>();
}

std::unique_ptr<GenerationDriver> makeStandInGeneration()
{
    return std::make_unique<StandInGeneration>();
}

std::unique_ptr<PictureCaches> makePictureCaches()
{
    return std::make_unique<SharedCaches>();
}

} // namespace quorva
