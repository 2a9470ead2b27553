#pragma once

// The first-run setup's walk, without any widget: which screens there are,
// which one comes next, where a returning user starts, what each screen says
// and what its buttons do. The window (SetupWindow) draws it.

#include "capture/Shortcut.h"
#include "platform/PermissionPlatform.h"
#include "setup/ResourcesProgress.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

struct OnboardScreen {
    enum class Kind { welcome, permission, resources, ready };
    Kind kind = Kind::welcome;
    PermissionKind permission = PermissionKind::screenRecording; // permission only

    static OnboardScreen welcome() { return {}; }
    static OnboardScreen forPermission(PermissionKind k) { return {Kind::permission, k}; }
    static OnboardScreen resources() { return {Kind::resources, {}}; }
    static OnboardScreen ready() { return {Kind::ready, {}}; }

    // The text kept under "setup.step": "welcome", "permission.<raw value>", "resources", "ready".
    std::string id() const;

    friend bool operator==(const OnboardScreen& a, const OnboardScreen& b)
    {
        return a.kind == b.kind && (a.kind != Kind::permission || a.permission == b.permission);
    }
};

// A stored screen id to a screen; ids of earlier versions are understood.
// Exact, case-sensitive; anything unknown gives none.
std::optional<OnboardScreen> parseSavedSetupStep(std::string_view id);

// Six screens while setup is unfinished; the three permissions and the
// models once it has finished.
std::vector<OnboardScreen> setupScreenOrder(bool finished);

// When the models screen first ran (seconds on the wall clock) and the
// overall fraction at that moment.
struct DownloadClock {
    double start = 0;
    double fraction = 0;
};

// Seconds left for an overall fraction: the average speed since the clock
// started once more than 3 % came down since, else 125 seconds for the whole.
double downloadSecondsLeft(double fraction, const std::optional<DownloadClock>& clock, double now);
// The hint under the models screen's button.
std::string downloadHint(const ResourcesProgress& progress, const std::optional<DownloadClock>& clock, double now);

// The user-facing name of a permission, as the buttons use it.
std::string permissionDisplayName(PermissionKind kind);
// What this desktop was found to allow, in one sentence.
std::string permissionFinding(PermissionKind kind, bool granted);
// The last screen's body: the shortcut, and where Quorva waits: in the system
// tray, or (without one) in its window's Quorva menu; `trayShown` unknown
// gives only what is true in both cases.
std::string readyBody(const Shortcut& recordingShortcut, std::optional<bool> trayShown);

// What one screen shows.
struct SetupScreenContent {
    std::string eyebrow, title, body;
    // The primary button's title ("Continue", "Done", "Allow …", "Take me home"); empty: none.
    std::string primary;
    // "<name> allowed" on a granted permission screen.
    std::string grantedLabel;
    // "Relaunch Quorva", shown after asking for a permission that needs a new process.
    bool showsRelaunch = false;
    // "Try again" on the models screen: offline, after a failure or before any download.
    bool showsRetry = false;
    // What LinuxPermissions found, on permission screens.
    std::string finding;
    std::string hint;
    bool showsBack = false;
};

class SetupFlow {
public:
    struct Host {
        std::function<bool()> hasFinishedSetup;
        // A kind with no entry counts as not granted.
        std::function<PermissionStatus(PermissionKind)> permission;
        std::function<std::optional<std::string>()> readStep;
        std::function<void(const std::string&)> writeStep;
        // Asks the desktop for the permission (and opens its settings when still missing).
        std::function<void(PermissionKind)> requestPermission;
        // Forgets the relaunch stamp, starts the program again once this one ended, quits.
        std::function<void()> relaunch;
        // Finishes setup, opens the library, closes the window.
        std::function<void()> finish;
        std::function<ResourcesProgress()> resources;
        // Wall-clock seconds.
        std::function<double()> now;
        std::function<Shortcut()> recordingShortcut;
        // Whether Quorva's icon shows in a system tray; unknown when unset.
        std::function<bool()> trayShown;
    };

    explicit SetupFlow(Host host);

    const OnboardScreen& current() const { return current_; }
    std::vector<OnboardScreen> order() const;
    // The position of `current` in the order, 0 when absent.
    int index() const;
    std::optional<OnboardScreen> nextScreen() const;
    std::optional<OnboardScreen> previousScreen() const;
    bool isGranted(PermissionKind kind) const;
    const std::set<PermissionKind>& asked() const { return asked_; }
    const std::optional<DownloadClock>& downloadClock() const { return downloadClock_; }
    SetupScreenContent content() const;
    ResourcesProgress resources() const { return host_.resources ? host_.resources() : ResourcesProgress{}; }
    // "Step 2 of 6".
    std::string stepLabel() const;

    // Chooses the start screen once (later calls do nothing).
    void pickStartScreen();
    void advance();
    void goBack();
    void allow(PermissionKind kind);
    void relaunch();
    void finish();
    // The models screen came up: starts the download clock the first time.
    void resourcesShown();

    // Runs after every change of `current`.
    std::function<void()> onChange;

private:
    void setCurrent(const OnboardScreen& screen);
    void saveStep();

    Host host_;
    OnboardScreen current_;
    bool didPickStart_ = false;
    std::set<PermissionKind> asked_;
    std::optional<DownloadClock> downloadClock_;
};

// Watches the speech download while the models screen is shown (one check
// every half second from the window's timer), then makes sure of both
// models once: the speech model again when it is missing or failed, then the
// language model, which follows the user's "improve step text" choice and is
// never switched on here. Stopping it (the screen left) ends the checks at
// once; a watch stopped while the speech model still downloads hands the
// follow-up to the stores, which chain the language model themselves.
class DownloadWatcher {
public:
    struct Models {
        std::function<bool()> speechBusy;
        // Makes sure of the speech model, then of the language model.
        std::function<void()> ensureModels;
    };

    explicit DownloadWatcher(Models models) : models_(std::move(models)) {}
    // Answers whether further checks are wanted.
    bool tick();
    // The screen was left.
    void stop();
    bool isFinished() const { return finished_; }

private:
    Models models_;
    bool finished_ = false;
    bool ensured_ = false;
};

} // namespace quorva
