#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// One global keyboard shortcut as it is stored: a positional virtual key
// code (R = 15, V = 9), the Carbon-style modifier bits and the label shown
// for the key. On Linux Command is the Super key and Option is Alt.
struct Shortcut {
    static constexpr std::uint32_t command = 0x100;
    static constexpr std::uint32_t shift = 0x200;
    static constexpr std::uint32_t option = 0x800;
    static constexpr std::uint32_t control = 0x1000;
    // Control, Option or Command: the keys that keep a shortcut from firing while typing.
    static constexpr std::uint32_t commandKeys = command | option | control;

    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;
    std::string keyLabel;

    friend bool operator==(const Shortcut&, const Shortcut&) = default;

    static Shortcut standardRecording() { return {15, control | option | command, "R"}; }
    static Shortcut standardPaste() { return {9, control | option | command, "V"}; }

    // ⌃ ⌥ ⇧ ⌘ (those held, always in this order), then the key label.
    std::vector<std::string> symbols() const;
    // The symbols joined with no separator, e.g. ⌃⌥⌘R.
    std::string symbolText() const;
    // "Control Option Command R": for accessibility labels.
    std::string spokenDescription() const;

    // Why the combination belongs to the desktop or to the applications'
    // own commands (Ctrl is their main shortcut key, Alt opens their menus);
    // none when it is free. Super with other modifiers is left free.
    std::optional<std::string> reservedReason() const;

    // The compact stored form {"keyCode":15,"carbonModifiers":6400,"keyLabel":"R"}.
    std::string toJson() const;
    // None unless the text is a JSON object with all three fields of the right types.
    static std::optional<Shortcut> fromJson(std::string_view json);

    // The label of a key: the fixed name of a special key by its code, else
    // the characters the key types without modifiers, upper-cased; "#" and the
    // code when those are empty.
    static std::string keyLabelFor(std::uint32_t keyCode, std::string_view charactersIgnoringModifiers);
};

// A key event as the shortcut sheet receives it.
struct ShortcutKeyEvent {
    enum class Type { keyDown, keyUp, flagsChanged };

    Type type = Type::keyDown;
    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0; // other bits are ignored
    std::string charactersIgnoringModifiers;
};

// The shortcut of a key-down event; none for any other event.
std::optional<Shortcut> shortcutFromEvent(const ShortcutKeyEvent& event);

// The shortcut as a Linux user reads it: key names in the order Ctrl, Alt,
// Shift, Super (the stored Command), then the key.
std::vector<std::string> shortcutKeyNames(const Shortcut& shortcut);
// The names joined with "+": "Ctrl+Alt+Super+R".
std::string shortcutDisplayText(const Shortcut& shortcut);

} // namespace quorva
