#pragma once

// Where typed keys may be kept as typed. A key is kept only when the
// recorder knows, at that key's time, that it went to a text input that is
// not secret: an editable text field or document, or a terminal whose echo
// was seen. Everything else is stored as bullets. Pure functions of what was
// known, for the tracker's stop and its tests.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// What was known, at one key's time, of where the key went.
struct KeyDestination {
    bool known = false;                 // the focus at the key's time is known
    std::optional<std::string> role;    // the focused element's role, when it was described
    bool secretField = false;           // it is a password field
    bool terminal = false;              // it is a terminal's screen (by its role or by its program)
    bool elsewhere = false;             // the key went to a window of another process than the element's
    bool windowOfATerminal = false;     // the window that had the keyboard belongs to a terminal program
    bool grabbed = false;               // another client held the keyboard
};

enum class TypedKeeping {
    asTyped,    // a text input that is not secret
    whenEchoed, // a terminal: kept only where its own text, or the recorded screen, shows the keys
    bullets,    // anything else: a tab, a group, a window, a button, an unknown focus, no bus
};

// What is stored of a text key typed there.
TypedKeeping typedKeeping(const KeyDestination& destination);

// Whether a role is one of a text input: a text field, a text area (a
// document being written), a search field, an editable combo box.
bool isTextInputRole(std::string_view role);

// Whether a line a terminal shows asks for a secret: a password ("[sudo]
// password for ann:", "Password:", "ann@host's password:"), a passphrase or
// a PIN, ending in a colon after which there is nothing but an echo of what
// was typed so far (`typed` begins with it) or the mark of a cursor.
bool isSecretPrompt(std::string_view line, std::string_view typed = {});
// Whether a terminal's text asks for a secret where its cursor is: its last
// line that holds anything is such a prompt.
bool asksForSecret(std::string_view terminalText, std::string_view typed = {});

// Whether `shown` holds `typed`, as the text recogniser reads a screen:
// spaces aside, letters that look alike taken as one (l, 1, I and |; O and 0;
// : and ;), and a few characters misread in a long run (one in eight).
bool showsTyped(std::string_view shown, std::string_view typed);

} // namespace quorva
