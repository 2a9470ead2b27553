#pragma once

#include <optional>
#include <string>

namespace quorva {

// The four things capture needs the desktop to allow.
enum class PermissionKind { screenRecording, microphone, inputMonitoring, accessibility };

// Only the microphone can be `denied`.
enum class PermissionStatus { granted, denied, notGranted };

// How the desktop answers for each permission. Calls may take a few round
// trips to the X server, the session bus or the sound server; none waits for
// the user.
class PermissionPlatform {
public:
    virtual ~PermissionPlatform() = default;

    virtual PermissionStatus status(PermissionKind kind) = 0;
    // Asks for the permission where the desktop can grant it itself; answers
    // whether it is granted afterwards.
    virtual bool request(PermissionKind kind) = 0;
    // Opens the desktop's settings page nearest to the permission. When no
    // page can be opened, answers the sentence that tells the user what to do.
    virtual std::optional<std::string> openSettings(PermissionKind kind) = 0;
};

} // namespace quorva
