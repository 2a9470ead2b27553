#include "capture/Permissions.h"

#include "model/UserDefaults.h"
#include "platform/ProcessRelaunch.h"

#include <QCoreApplication>
#include <atomic>

namespace quorva {
namespace {

std::atomic<bool> quitFromMenu{false};

} // namespace

const std::array<PermissionKind, 4>& allPermissionKinds()
{
    static const std::array<PermissionKind, 4> kinds{PermissionKind::screenRecording, PermissionKind::microphone,
                                                     PermissionKind::inputMonitoring, PermissionKind::accessibility};
    return kinds;
}

std::string_view rawValue(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording:
        return "screenRecording";
    case PermissionKind::microphone:
        return "microphone";
    case PermissionKind::inputMonitoring:
        return "inputMonitoring";
    case PermissionKind::accessibility:
        return "accessibility";
    }
    return {};
}

std::optional<PermissionKind> permissionKindFromRawValue(std::string_view raw)
{
    for (auto kind : allPermissionKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

bool needsRelaunch(PermissionKind kind)
{
    return kind == PermissionKind::screenRecording || kind == PermissionKind::inputMonitoring;
}

std::string_view paneName(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording:
        return "Privacy_ScreenCapture";
    case PermissionKind::microphone:
        return "Privacy_Microphone";
    case PermissionKind::inputMonitoring:
        return "Privacy_ListenEvent";
    case PermissionKind::accessibility:
        return "Privacy_Accessibility";
    }
    return {};
}

void setQuitChosenFromMenu()
{
    quitFromMenu = true;
}

bool quitChosenFromMenu()
{
    return quitFromMenu;
}

Permissions::Permissions(PermissionPlatform& platform, UserDefaults& defaults, std::function<Date()> clock)
    : platform_(platform), defaults_(defaults), clock_(std::move(clock))
{
}

PermissionTable Permissions::readAll()
{
    PermissionTable table;
    for (auto kind : allPermissionKinds())
        table[kind] = platform_.status(kind);
    return table;
}

void Permissions::stampIfNeeded(PermissionKind kind)
{
    if (needsRelaunch(kind))
        defaults_.setString(stampKey, formatIsoDate(clock_()));
}

bool Permissions::request(PermissionKind kind)
{
    if (kind == PermissionKind::microphone) {
        // There is nothing to ask once the answer is known either way.
        if (platform_.status(kind) != PermissionStatus::notGranted)
            return false;
        return platform_.request(kind);
    }
    stampIfNeeded(kind);
    return platform_.request(kind);
}

std::optional<std::string> Permissions::openSettings(PermissionKind kind)
{
    stampIfNeeded(kind);
    return platform_.openSettings(kind);
}

Relauncher::Relauncher(UserDefaults& defaults, std::function<Date()> clock, Relaunch relaunch,
                       std::function<bool()> quitChosen)
    : defaults_(defaults), clock_(std::move(clock)), relaunch_(relaunch ? std::move(relaunch) : &relaunchApp),
      quitChosen_(std::move(quitChosen))
{
}

void Relauncher::observeTermination(QCoreApplication& application, QObject* context)
{
    QObject::connect(&application, &QCoreApplication::aboutToQuit, context ? context : &application,
                     [this] { relaunchIfAskedRecently(); });
}

bool Relauncher::relaunchIfAskedRecently()
{
    if (quitChosen_ && quitChosen_())
        return false;
    const auto text = defaults_.string(Permissions::stampKey);
    if (!text)
        return false;
    const auto stamp = parseIsoDate(*text);
    if (!stamp)
        return false;
    const double elapsed = std::chrono::duration<double>(clock_() - *stamp).count();
    if (elapsed >= windowSeconds)
        return false;
    defaults_.remove(Permissions::stampKey);
    relaunch_();
    return true;
}

void Relauncher::relaunchNow()
{
    defaults_.remove(Permissions::stampKey);
    relaunch_();
}

void Relauncher::relaunchApp()
{
    // A failure to start the helper is not reported: the application ends as asked.
    relaunchAfterExit(currentProgramArguments());
}

} // namespace quorva
