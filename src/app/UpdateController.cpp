#include "app/UpdateController.h"

#include "model/Logger.h"
#include "model/UserDefaults.h"

namespace quorva {

namespace {
const char* const kLastRunVersionKey = "updates.lastRunVersion";

const Logger& updateControllerLog()
{
    static const Logger logger("Updates");
    return logger;
}
} // namespace

UpdateController::UpdateController(UserDefaults& defaults, AppRuntime& runtime,
                                   std::shared_ptr<UpdaterBackend> backend, std::string runningVersion, Hooks hooks)
    : defaults_(defaults), runtime_(runtime), backend_(std::move(backend)),
      runningVersion_(std::move(runningVersion)), hooks_(std::move(hooks))
{
    if (!backend_)
        backend_ = std::make_shared<OffUpdaterBackend>();
}

UpdateController::~UpdateController()
{
    backend_->onDownloaded = nullptr;
    backend_->onCycleFailed = nullptr;
}

void UpdateController::start()
{
    noteVersionChange();
    if (!backend_->isEnabled()) {
        updateControllerLog().info("Updates are off: this build has no update feed or signing key");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    backend_->onDownloaded = [this, alive](const PendingUpdate& update, std::function<void()> installNow) {
        if (alive.lock())
            deferInstallation(update, std::move(installNow));
    };
    backend_->onCycleFailed = [alive](const std::string& description) {
        if (alive.lock())
            updateControllerLog().error("Update check failed: {}", description);
    };
    backend_->startUpdater();
    if (!backend_->sessionInProgress())
        backend_->checkInBackground();
    timer_ = runtime_.schedule(kSafeMomentSeconds, true, [this, alive] {
        if (alive.lock())
            installIfSafe(false);
    });
}

void UpdateController::noteVersionChange()
{
    const auto previous = defaults_.string(kLastRunVersionKey);
    defaults_.setString(kLastRunVersionKey, runningVersion_);
    if (previous && *previous != runningVersion_ && hooks_.showToast) {
        std::weak_ptr<bool> alive = alive_;
        runtime_.after(2, [this, alive] {
            if (alive.lock())
                hooks_.showToast("Quorva updated to " + runningVersion_, "arrow.down.circle.fill");
        });
    }
}

void UpdateController::deferInstallation(const PendingUpdate& update, std::function<void()> installNow)
{
    updateControllerLog().info("Update {} downloaded; waiting for a safe moment", update.displayVersion);
    installNow_ = std::move(installNow);
    waitingSince_ = runtime_.now();
    if (update.critical)
        critical_ = true;
    installIfSafe(false);
}

void UpdateController::installIfSafe(bool force)
{
    if (!installNow_)
        return;
    if (!hooks_.isIdle || !hooks_.isIdle())
        return;
    const double idle = hooks_.idleSeconds ? hooks_.idleSeconds() : 0;
    const bool waitedLong =
        waitingSince_ && std::chrono::duration<double>(runtime_.now() - *waitingSince_).count() > kLongWaitSeconds &&
        idle >= kLongWaitIdleSeconds;
    if (!(force || critical_ || idle >= kIdleInstallSeconds || waitedLong))
        return;
    // An open guide whose edits cannot be saved must not be lost to a restart.
    if (hooks_.saveOpenDocument && !hooks_.saveOpenDocument()) {
        updateControllerLog().error("Update install deferred: the open guide couldn't be saved");
        return;
    }
    updateControllerLog().info("Installing the downloaded update now");
    defaults_.setString(kLastRunVersionKey, runningVersion_);
    auto action = std::move(installNow_);
    installNow_ = nullptr;
    action();
}

void UpdateController::checkNow()
{
    critical_ = true;
    if (installNow_) {
        installIfSafe(false);
        return;
    }
    if (backend_->isEnabled() && !backend_->sessionInProgress())
        backend_->checkInBackground();
}

void UpdateController::checkForUpdatesByUser()
{
    if (installNow_)
        installIfSafe(true);
    else if (backend_->isEnabled())
        backend_->checkByUser();
}

void UpdateController::didWake()
{
    if (backend_->isEnabled() && !backend_->sessionInProgress())
        backend_->checkInBackground();
}

void UpdateController::networkPathChanged(bool usable)
{
    if (usable && wasOffline_ && backend_->isEnabled() && !backend_->sessionInProgress())
        backend_->checkInBackground();
    wasOffline_ = !usable;
}

} // namespace quorva
