#pragma once

#include "model/IsoDate.h"
#include "platform/PermissionPlatform.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QCoreApplication;
class QObject;

namespace quorva {

class UserDefaults;

using PermissionTable = std::map<PermissionKind, PermissionStatus>;

// Every kind, in the order the setup walks through them.
const std::array<PermissionKind, 4>& allPermissionKinds();
std::string_view rawValue(PermissionKind kind);
std::optional<PermissionKind> permissionKindFromRawValue(std::string_view raw); // exact match only
// Screen recording and input monitoring take effect only in a new process.
bool needsRelaunch(PermissionKind kind);
// The name of the kind's privacy page, as the settings addresses use it.
std::string_view paneName(PermissionKind kind);

// Set by the tray menu's Quit item: a quit the user chose never relaunches.
// Never cleared.
void setQuitChosenFromMenu();
bool quitChosenFromMenu();

// Reads, asks for and opens the settings of the permissions, leaving a stamp
// when the user is sent to grant one that needs a relaunch.
class Permissions {
public:
    static constexpr const char* stampKey = "relaunch.askedForPermissionAt";

    Permissions(PermissionPlatform& platform, UserDefaults& defaults, std::function<Date()> clock = &quorva::now);

    PermissionTable readAll();
    bool request(PermissionKind kind);
    // None when a settings page opened; else the sentence to show instead.
    std::optional<std::string> openSettings(PermissionKind kind);

private:
    void stampIfNeeded(PermissionKind kind);

    PermissionPlatform& platform_;
    UserDefaults& defaults_;
    std::function<Date()> clock_;
};

// Starts the application again when it ends within 900 seconds of the user
// being sent to grant a permission that only a new process sees.
class Relauncher {
public:
    static constexpr double windowSeconds = 900;
    using Relaunch = std::function<void()>;

    Relauncher(UserDefaults& defaults, std::function<Date()> clock = &quorva::now, Relaunch relaunch = {},
               std::function<bool()> quitChosen = &quitChosenFromMenu);

    // Runs `relaunchIfAskedRecently` when the application is about to quit,
    // for as long as `context` (else the application) lives.
    void observeTermination(QCoreApplication& application, QObject* context = nullptr);
    // Answers whether a relaunch was started.
    bool relaunchIfAskedRecently();
    // The setup window's button: forgets the stamp, then relaunches.
    void relaunchNow();

    // The default relaunch: this program with its arguments, after this process ends.
    static void relaunchApp();

private:
    UserDefaults& defaults_;
    std::function<Date()> clock_;
    Relaunch relaunch_;
    std::function<bool()> quitChosen_;
};

} // namespace quorva
