#pragma once

#include "model/TimelineEvent.h"
#include "platform/InputEvents.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

class UserDefaults;

// The key press that toggles recording, never recorded itself.
struct RecordingShortcutKey {
    std::uint32_t keyCode = 15; // R
    std::uint32_t carbonModifiers = carbon::control | carbon::option | carbon::command;

    friend bool operator==(const RecordingShortcutKey&, const RecordingShortcutKey&) = default;
};

// Turns key presses into the KeyInfo stored in `key` timeline events.
namespace KeyClassifier {

// The name of a special key by stored key code ("Enter", "Tab", "←", "F1",
// ...); none for other keys (Space included).
std::optional<std::string_view> specialKeyName(std::int64_t keyCode);

// The symbols of the held modifiers, always in the order ⌃ ⌥ ⇧ ⌘.
std::string modifierPrefix(std::uint32_t carbonModifiers);

// The stored key info of one key press, or none when it is the recording
// shortcut or types nothing worth recording.
std::optional<KeyInfo> classify(const KeyPress& press, const RecordingShortcutKey& recordingShortcut);

// The recording shortcut saved under "recordingShortcut" (an object, or JSON
// data, with "keyCode" and "carbonModifiers"); Control-Option-Command-R when
// nothing readable is stored.
RecordingShortcutKey savedRecordingShortcut(const UserDefaults& defaults);

} // namespace KeyClassifier
} // namespace quorva
