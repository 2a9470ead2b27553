#pragma once

#include "capture/Shortcut.h"

#include <string>

namespace quorva {

// Why a shortcut cannot be taken; `reason` is used by `reserved` only.
struct ShortcutProblem {
    enum class Kind { reserved, needsModifier, usedByMacOS, usedByAnotherApp, usedByQuorva };

    Kind kind = Kind::needsModifier;
    std::string reason;

    static ShortcutProblem reserved(std::string reason) { return {Kind::reserved, std::move(reason)}; }
    static ShortcutProblem needsModifier() { return {Kind::needsModifier, {}}; }
    static ShortcutProblem usedByMacOS() { return {Kind::usedByMacOS, {}}; }
    static ShortcutProblem usedByAnotherApp() { return {Kind::usedByAnotherApp, {}}; }
    static ShortcutProblem usedByQuorva() { return {Kind::usedByQuorva, {}}; }

    friend bool operator==(const ShortcutProblem&, const ShortcutProblem&) = default;

    // The sentence shown to the user for this problem with `shortcut`.
    std::string message(const Shortcut& shortcut) const;
};

} // namespace quorva
