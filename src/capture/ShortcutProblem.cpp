#include "capture/ShortcutProblem.h"

namespace quorva {

std::string ShortcutProblem::message(const Shortcut& shortcut) const
{
    const std::string symbols = shortcut.symbolText();
    switch (kind) {
    case Kind::reserved:
        return symbols + " is reserved: " + reason + ". Try adding more keys, like ⌥⇧⌘" + shortcut.keyLabel + ".";
    case Kind::needsModifier:
        return "Add ⌘, ⌥ or ⌃ so the shortcut doesn’t fire while you type.";
    case Kind::usedByMacOS:
        return symbols + " isn’t available. macOS already uses it (System Settings › Keyboard › Keyboard Shortcuts).";
    case Kind::usedByAnotherApp:
        return symbols + " isn’t available. Another app is already using it.";
    case Kind::usedByQuorva:
        return symbols + " is already Quorva’s other shortcut. Pick a different one.";
    }
    return {};
}

} // namespace quorva
