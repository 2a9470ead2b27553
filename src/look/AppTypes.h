#pragma once

// The small records the application state publishes to its windows.

#include "model/IsoDate.h"
#include "model/Uuid.h"
#include "platform/PermissionPlatform.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorva {

// What the library window shows.
struct AppRoute {
    enum class Kind { home, setup, editor };
    Kind kind = Kind::home;
    Uuid sessionID; // editor only

    static AppRoute home() { return {}; }
    static AppRoute setup() { return {Kind::setup, {}}; }
    static AppRoute editor(Uuid id) { return {Kind::editor, id}; }
    bool isEditor() const { return kind == Kind::editor; }

    friend bool operator==(const AppRoute& a, const AppRoute& b)
    {
        return a.kind == b.kind && (a.kind != Kind::editor || a.sessionID == b.sessionID);
    }
};

// One alert; every alert is new, even with the same texts.
struct AppAlert {
    Uuid id = Uuid::random();
    std::string title;
    std::string message;

    static AppAlert make(std::string title, std::string message) { return {Uuid::random(), std::move(title), std::move(message)}; }
};

// A notice that stays in the library window until the person closes it with
// a click (typing never closes it) or the condition it tells of ends: a full
// disk, settings that can't be saved, a recording waiting for space. `key`
// names the condition; a newer notice of the same key replaces the older.
struct AppNotice {
    Uuid id = Uuid::random();
    std::string key;
    std::string title;
    std::string message;
};

enum class ExportPurpose { exportFile, publish };

struct ExportRequest {
    Uuid id = Uuid::random();
    std::vector<Uuid> sessionIDs;
    ExportPurpose purpose = ExportPurpose::exportFile;
};

// The guide selected in the library.
struct LibrarySelection {
    Uuid sessionID;
    friend bool operator==(const LibrarySelection&, const LibrarySelection&) = default;
};

// The dialog shown over the library window.
enum class HeaderDialog { integrations, reportIssue };

// The recording lifecycle.
struct RecordingPhase {
    enum class Kind { recording, idle, starting, stopping };
    Kind kind = Kind::idle;
    Date start{}; // recording only

    static RecordingPhase idle() { return {}; }
    static RecordingPhase starting() { return {Kind::starting, {}}; }
    static RecordingPhase stopping() { return {Kind::stopping, {}}; }
    static RecordingPhase recording(Date start) { return {Kind::recording, start}; }
    bool is(Kind k) const { return kind == k; }

    friend bool operator==(const RecordingPhase& a, const RecordingPhase& b)
    {
        return a.kind == b.kind && (a.kind != Kind::recording || a.start == b.start);
    }
};

using PermissionMap = std::map<PermissionKind, PermissionStatus>;

inline constexpr PermissionKind kAllPermissionKinds[] = {PermissionKind::screenRecording, PermissionKind::microphone,
                                                         PermissionKind::inputMonitoring,
                                                         PermissionKind::accessibility};

enum class GuideStatus { generating, completed, notGenerated };

// "%d:%02d" of the whole seconds between `start` and `now` (never negative).
std::string elapsedText(Date start, Date now);

} // namespace quorva
