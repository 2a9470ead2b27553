#pragma once

// Decides when a downloaded update is installed: only while the application
// is idle, then after five minutes without input, one minute once the
// update has waited a day, or at once when it is critical or asked for.

#include "app/AppRuntime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

class UserDefaults;

struct PendingUpdate {
    std::string displayVersion;
    bool critical = false;
};

// What the controller needs of an updater: a signed feed, background checks
// and downloads, and the install-now action of a downloaded update.
class UpdaterBackend {
public:
    virtual ~UpdaterBackend() = default;
    // Whether updates are on (a signing key and a feed are configured).
    virtual bool isEnabled() const = 0;
    // Starts the updater with automatic checks and downloads.
    virtual void startUpdater() = 0;
    virtual bool sessionInProgress() const = 0;
    virtual void checkInBackground() = 0;
    virtual void checkByUser() = 0;

    // Set by the controller: a downloaded update waits for `installNow`.
    std::function<void(const PendingUpdate&, std::function<void()> installNow)> onDownloaded;
    // Set by the controller: an update cycle failed.
    std::function<void(const std::string& description)> onCycleFailed;
};

// No signed update feed exists for this build: updates are off.
class OffUpdaterBackend final : public UpdaterBackend {
public:
    bool isEnabled() const override { return false; }
    void startUpdater() override {}
    bool sessionInProgress() const override { return false; }
    void checkInBackground() override {}
    void checkByUser() override {}
};

class UpdateController {
public:
    static constexpr double kSafeMomentSeconds = 60;
    static constexpr double kIdleInstallSeconds = 300;
    static constexpr double kLongWaitSeconds = 86400;
    static constexpr double kLongWaitIdleSeconds = 60;

    struct Hooks {
        // The application is idle (no recording, no guide work, no export,
        // upload, paste, dictation or download).
        std::function<bool()> isIdle;
        // Seconds since the last keyboard or mouse input.
        std::function<double()> idleSeconds;
        // Saves the open guide; false when the save failed.
        std::function<bool()> saveOpenDocument;
        std::function<void(const std::string& text, const std::string& symbol)> showToast;
    };

    UpdateController(UserDefaults& defaults, AppRuntime& runtime, std::shared_ptr<UpdaterBackend> backend,
                     std::string runningVersion, Hooks hooks);
    ~UpdateController();

    void start();
    void installIfSafe(bool force);
    void checkNow();
    // The settings page's "Check for updates".
    void checkForUpdatesByUser();
    void didWake();
    void networkPathChanged(bool usable);

    bool hasWaitingUpdate() const { return bool(installNow_); }
    bool isCritical() const { return critical_; }
    bool isRunning() const { return timer_ != nullptr; }

private:
    void deferInstallation(const PendingUpdate& update, std::function<void()> installNow);
    void noteVersionChange();

    UserDefaults& defaults_;
    AppRuntime& runtime_;
    std::shared_ptr<UpdaterBackend> backend_;
    std::string runningVersion_;
    Hooks hooks_;
    std::function<void()> installNow_;
    std::optional<Date> waitingSince_;
    bool critical_ = false;
    bool wasOffline_ = false;
    std::unique_ptr<TimerToken> timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorva
