#include "model/TerminalEmulators.h"

#include "model/UnicodeText.h"

#include <array>
#include <string>

namespace quorva {
namespace {

// Words of terminal emulators' names. "terminal" covers the many that are
// called so (GNOME's, Xfce's, LXDE's, MATE's, QTerminal, Terminator,
// Terminology); "term" alone would find words that are no terminal.
constexpr std::array<std::string_view, 18> kTerminalWords{
    "terminal", "terminator", "terminology", "konsole", "xterm", "uxterm", "rxvt", "kitty", "alacritty",
    "tilix", "sakura", "guake", "tilda", "yakuake", "wezterm", "foot", "kgx", "ptyxis"};

} // namespace

bool isTerminalEmulatorName(std::string_view name)
{
    const std::string lower = text::lowercased(name);
    if (lower.empty())
        return false;
    for (const std::string_view word : kTerminalWords)
        if (lower.find(word) != std::string::npos)
            return true;
    // Short names that are terminals only as a whole ("st", the suckless terminal).
    return lower == "st" || lower == "st-256color";
}

} // namespace quorva
