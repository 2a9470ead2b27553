#include "capture/ShortcutProblem.h"

#include "model/ShownKeys.h"

namespace quorva {

std::string ShortcutProblem::message(const Shortcut& shortcut) const
{
    const std::string symbols = shownShortcut(shortcut.symbolText());
    switch (kind) {
    case Kind::reserved:
        return symbols + " is reserved: " + reason + ". Try adding more keys, like " + shownShortcut("⌥⇧⌘" + shortcut.keyLabel) + ".";
    case Kind::needsModifier:
        return "Add Ctrl, Alt or Super so the shortcut doesn’t fire while you type.";
    case Kind::usedByMacOS:
        return symbols + " isn’t available. The desktop already uses it (see its keyboard shortcut settings).";
    case Kind::usedByAnotherApp:
        return symbols + " isn’t available. Another app is already using it.";
    case Kind::usedByQuorva:
        return symbols + " is already Quorva’s other shortcut. Pick a different one.";
    }
    return {};
}

} // namespace quorva
