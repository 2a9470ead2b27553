#pragma once

#include "generation/UserAction.h"
#include "model/Step.h"
#include "model/UIElementInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// The first, rule-written texts of a step: its imperative title, the short
// callout drawn on the picture (may be empty) and the key caps to draw.
struct StepWording {
    std::string title;
    std::string callout;
    std::vector<std::string> keys;

    friend bool operator==(const StepWording&, const StepWording&) = default;
};

// Words a step from its kind, action, the name of the thing acted on and the
// element. Typed passwords, e-mail addresses and user names (the last two
// only with sign-in details hidden) are never quoted. Pure.
StepWording writeStepTitle(StepKind kind, const UserAction* action, const std::optional<std::string>& label,
                           const UIElementInfo* element, bool hideSignInDetails);

// The key caps of a key text: "Ctrl", "Alt", "Shift" or "Super" for each leading modifier in the
// typed order, then the key itself ("Return" shown as "Enter").
std::vector<std::string> keyCaps(std::string_view keyText);

// What a well-known shortcut does ("⌃S" gives "Save"); the key text must
// match exactly.
std::optional<std::string> shortcutMeaning(std::string_view keyText);

// A name in typographic quotes, cut to 39 characters and "…" when it has 41
// or more.
std::string quotedLabel(std::string_view label);

// The text itself when it has fewer than `limit` characters, else its first
// `limit` - 2 characters and "…".
std::string cutWithEllipsis(std::string_view text, std::size_t limit);

} // namespace quorva
