#include "setup/SetupFlow.h"

#include "capture/Permissions.h"

#include <fmt/format.h>

#include <cmath>

namespace quorva {

namespace {

constexpr double kAssumedDownloadSeconds = 125;
constexpr double kMinimumProgressForSpeed = 0.03;

int permissionNumber(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording: return 1;
    case PermissionKind::accessibility: return 2;
    case PermissionKind::microphone: return 3;
    case PermissionKind::inputMonitoring: return 2;
    }
    return 1;
}

// The Linux action offered for a permission that is still missing.
std::string permissionAction(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording: return "Checks the X display again; it opens your display settings when it can't read it.";
    case PermissionKind::accessibility: return "Switches on the desktop’s accessibility support (AT-SPI).";
    case PermissionKind::microphone: return "Opens your sound settings.";
    case PermissionKind::inputMonitoring: return "Checks the X display’s input extensions again.";
    }
    return {};
}

} // namespace

std::string OnboardScreen::id() const
{
    switch (kind) {
    case Kind::welcome: return "welcome";
    case Kind::permission: return "permission." + std::string(rawValue(permission));
    case Kind::resources: return "resources";
    case Kind::ready: return "ready";
    }
    return "welcome";
}

std::optional<OnboardScreen> parseSavedSetupStep(std::string_view id)
{
    if (id == "welcome")
        return OnboardScreen::welcome();
    if (id == "resources")
        return OnboardScreen::resources();
    if (id == "ready" || id == "getStarted" || id == "teamName" || id == "integrations" || id == "joinTeam")
        return OnboardScreen::ready();
    constexpr std::string_view prefix = "permission.";
    if (id.substr(0, prefix.size()) == prefix) {
        const auto kind = permissionKindFromRawValue(id.substr(prefix.size()));
        if (!kind)
            return std::nullopt;
        // Input monitoring lost its own screen; its users continue with accessibility.
        if (*kind == PermissionKind::inputMonitoring)
            return OnboardScreen::forPermission(PermissionKind::accessibility);
        return OnboardScreen::forPermission(*kind);
    }
    return std::nullopt;
}

std::vector<OnboardScreen> setupScreenOrder(bool finished)
{
    std::vector<OnboardScreen> order;
    if (!finished)
        order.push_back(OnboardScreen::welcome());
    for (auto kind : {PermissionKind::screenRecording, PermissionKind::accessibility, PermissionKind::microphone})
        order.push_back(OnboardScreen::forPermission(kind));
    order.push_back(OnboardScreen::resources());
    if (!finished)
        order.push_back(OnboardScreen::ready());
    return order;
}

double downloadSecondsLeft(double fraction, const std::optional<DownloadClock>& clock, double now)
{
    const double left = 1 - fraction;
    if (clock) {
        const double progress = fraction - clock->fraction;
        if (progress > kMinimumProgressForSpeed)
            return left * (now - clock->start) / progress;
    }
    return left * kAssumedDownloadSeconds;
}

std::string downloadHint(const ResourcesProgress& progress, const std::optional<DownloadClock>& clock, double now)
{
    return modelsSetupHint(progress.state, downloadSecondsLeft(progress.state.fraction(), clock, now));
}

std::string readyBody(const Shortcut& recordingShortcut, std::optional<bool> trayShown)
{
    const std::string press = "Press " + shortcutDisplayText(recordingShortcut) + " in any app to start recording";
    if (trayShown == true)
        return press + ". Quorva waits in the system tray whenever you need it.";
    if (trayShown == false)
        return press + " while Quorva is open. Everything else is in the Quorva menu of its window.";
    return press + " while Quorva is open.";
}

std::string permissionDisplayName(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording: return "Screen Recording";
    case PermissionKind::accessibility: return "Accessibility";
    case PermissionKind::microphone: return "Microphone";
    case PermissionKind::inputMonitoring: return "Input access";
    }
    return {};
}

std::string permissionFinding(PermissionKind kind, bool granted)
{
    switch (kind) {
    case PermissionKind::screenRecording:
        return granted ? "Found: the X display lets Quorva read the screen."
                       : "Not yet: Quorva can’t read the screen through the X display.";
    case PermissionKind::accessibility:
        return granted ? "Found: accessibility is switched on (AT-SPI bus)."
                       : "Not yet: accessibility is switched off on the AT-SPI bus.";
    case PermissionKind::microphone:
        return granted ? "Found: a microphone source on the sound server." : "Not yet: no microphone source found.";
    case PermissionKind::inputMonitoring:
        return granted ? "Found: the X display’s input extensions." : "Not yet: the X display’s input extensions are missing.";
    }
    return {};
}

SetupFlow::SetupFlow(Host host) : host_(std::move(host)) {}

std::vector<OnboardScreen> SetupFlow::order() const
{
    return setupScreenOrder(host_.hasFinishedSetup());
}

int SetupFlow::index() const
{
    const auto list = order();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == current_)
            return int(i);
    return 0;
}

std::optional<OnboardScreen> SetupFlow::nextScreen() const
{
    const auto list = order();
    const std::size_t next = std::size_t(index()) + 1;
    if (next >= list.size())
        return std::nullopt;
    return list[next];
}

std::optional<OnboardScreen> SetupFlow::previousScreen() const
{
    const auto list = order();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == current_)
            return i == 0 ? std::nullopt : std::optional<OnboardScreen>(list[i - 1]);
    return std::nullopt;
}

bool SetupFlow::isGranted(PermissionKind kind) const
{
    return host_.permission && host_.permission(kind) == PermissionStatus::granted;
}

std::string SetupFlow::stepLabel() const
{
    return fmt::format("Step {} of {}", index() + 1, order().size());
}

SetupScreenContent SetupFlow::content() const
{
    SetupScreenContent c;
    const std::string continueTitle = nextScreen() ? "Continue" : "Done";
    c.showsBack = previousScreen().has_value() && current_.kind != OnboardScreen::Kind::ready;
    switch (current_.kind) {
    case OnboardScreen::Kind::welcome:
        c.title = "Welcome to Quorva";
        c.body = "Show a task once and Quorva turns it into a step-by-step guide with screenshots, right on your "
                 "computer.";
        c.primary = continueTitle;
        break;
    case OnboardScreen::Kind::permission: {
        const PermissionKind kind = current_.permission;
        c.eyebrow = fmt::format("Permission {} of 3", permissionNumber(kind));
        switch (kind) {
        case PermissionKind::screenRecording:
            c.title = "Let Quorva see your screen";
            c.body = "Quorva takes a screenshot at every click, so each step shows exactly what you saw.";
            break;
        case PermissionKind::microphone:
            c.title = "Narrate as you go";
            c.body = "Talk through what you’re doing and your words become each step’s description.";
            break;
        default:
            c.title = "Highlight exactly what you click";
            c.body = "Quorva reads button names and your shortcuts, so steps say “Click Save” and the highlight "
                     "lands right on it.";
            break;
        }
        const bool granted = isGranted(kind);
        c.finding = permissionFinding(kind, granted);
        if (granted) {
            c.primary = continueTitle;
            c.grantedLabel = permissionDisplayName(kind) + " allowed";
            c.hint = "You can change this anytime in your desktop’s settings.";
        } else {
            c.primary = "Allow " + permissionDisplayName(kind);
            const bool askedForRelaunch = asked_.count(kind) && needsRelaunch(kind);
            c.showsRelaunch = askedForRelaunch;
            c.hint = askedForRelaunch ? "Switched it on? Quorva needs to reopen before it takes effect."
                                      : permissionAction(kind);
        }
        break;
    }
    case OnboardScreen::Kind::resources: {
        const ResourcesProgress progress = host_.resources ? host_.resources() : ResourcesProgress{};
        c.eyebrow = "One-time setup";
        c.title = "Getting your models ready";
        c.body = modelsSetupBody(progress.state, progress.sizes.totalText());
        c.primary = continueTitle;
        c.hint = downloadHint(progress, downloadClock_, host_.now ? host_.now() : 0);
        c.showsRetry = progress.state.offersRetry();
        break;
    }
    case OnboardScreen::Kind::ready:
        c.title = "You’re all set";
        c.body = readyBody(host_.recordingShortcut ? host_.recordingShortcut() : Shortcut::standardRecording(),
                           host_.trayShown ? std::optional<bool>(host_.trayShown()) : std::nullopt);
        c.primary = "Take me home";
        c.hint = "Tip: you can pin a guide to any website from the Pinned Guides window.";
        break;
    }
    return c;
}

void SetupFlow::pickStartScreen()
{
    if (didPickStart_)
        return;
    const auto list = order();
    OnboardScreen start = OnboardScreen::welcome();
    if (host_.hasFinishedSetup()) {
        start = OnboardScreen::resources();
        for (const auto& screen : list) {
            if (screen.kind == OnboardScreen::Kind::resources)
                break;
            if (screen.kind == OnboardScreen::Kind::permission && !isGranted(screen.permission)) {
                start = screen;
                break;
            }
        }
    } else if (const auto stored = host_.readStep ? host_.readStep() : std::nullopt) {
        if (const auto screen = parseSavedSetupStep(*stored);
            screen && std::find(list.begin(), list.end(), *screen) != list.end())
            start = *screen;
    }
    current_ = start;
    didPickStart_ = true;
    saveStep();
    if (onChange)
        onChange();
}

void SetupFlow::setCurrent(const OnboardScreen& screen)
{
    if (current_ == screen)
        return;
    current_ = screen;
    saveStep();
    if (onChange)
        onChange();
}

void SetupFlow::saveStep()
{
    if (didPickStart_ && !host_.hasFinishedSetup() && host_.writeStep)
        host_.writeStep(current_.id());
}

void SetupFlow::advance()
{
    const auto next = nextScreen();
    if (!next) {
        finish();
        return;
    }
    setCurrent(*next);
}

void SetupFlow::goBack()
{
    if (const auto previous = previousScreen())
        setCurrent(*previous);
}

void SetupFlow::allow(PermissionKind kind)
{
    asked_.insert(kind);
    if (host_.requestPermission)
        host_.requestPermission(kind);
    if (onChange)
        onChange();
}

void SetupFlow::relaunch()
{
    if (host_.relaunch)
        host_.relaunch();
}

void SetupFlow::finish()
{
    if (host_.finish)
        host_.finish();
}

void SetupFlow::resourcesShown()
{
    if (downloadClock_)
        return;
    const ResourcesProgress progress = host_.resources ? host_.resources() : ResourcesProgress{};
    downloadClock_ = DownloadClock{host_.now ? host_.now() : 0, progress.overallFraction()};
}

bool DownloadWatcher::tick()
{
    if (finished_)
        return false;
    if (models_.speechBusy && models_.speechBusy())
        return true;
    if (!ensured_ && models_.ensureModels) {
        ensured_ = true;
        models_.ensureModels();
    }
    finished_ = true;
    return false;
}

void DownloadWatcher::stop()
{
    if (finished_)
        return;
    finished_ = true;
    // Still downloading: the stores go on and bring the language model after it.
    if (!ensured_ && models_.ensureModels) {
        ensured_ = true;
        models_.ensureModels();
    }
}

} // namespace quorva
