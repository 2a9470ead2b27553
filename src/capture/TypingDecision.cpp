#include "capture/TypingDecision.h"

#include "model/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorva {
namespace typingdecision {

constexpr std::array<std::string_view, 4> kTextInputRoles{"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"};

// Words of a prompt that asks for a secret, lower-cased.
constexpr std::array<std::string_view, 9> kSecretWords{"password", "passphrase", "passcode", "passwort", "kennwort",
                                                       "contraseña", "mot de passe", "senha", "pin"};
constexpr std::size_t kPromptReach = 60; // characters before the colon a prompt's word may stand
constexpr std::size_t kCursorMarks = 2;  // characters after the colon a cursor may be read as

bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether `word` stands in `text` before `end`, within the prompt's reach;
// "pin" only as a word of its own (not "spinning", "shopping").
bool holdsWord(std::string_view text, std::size_t end, std::string_view word)
{
    const std::size_t from = end > kPromptReach ? end - kPromptReach : 0;
    for (std::size_t at = text.find(word, from); at != std::string_view::npos && at + word.size() <= end;
         at = text.find(word, at + 1)) {
        if (word != "pin")
            return true;
        const bool before = at == 0 || !isWordCharacter(text[at - 1]);
        const bool after = at + word.size() >= text.size() || !isWordCharacter(text[at + word.size()]);
        if (before && after)
            return true;
    }
    return false;
}

std::string withoutSpaces(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// Code points of a UTF-8 text, spaces left out and letters that a text
// recogniser confuses made one.
std::u32string looseCharacters(std::string_view utf8)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = lead < 0x80 ? lead : lead < 0xE0 ? lead & 0x1F : lead < 0xF0 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c < 0x80)
            c = static_cast<char32_t>(std::tolower(static_cast<int>(c)));
        switch (c) {
        case '1': case 'i': case '|': case '!': c = 'l'; break;
        case '0': c = 'o'; break;
        case ';': c = ':'; break;
        case '`': case U'‘': case U'’': c = '\''; break;
        case U'“': case U'”': c = '"'; break;
        case '~': case U'–': case U'—': c = '-'; break;
        default: break;
        }
        out += c;
    }
    return out;
}

} // namespace typingdecision

bool isTextInputRole(std::string_view role)
{
    return std::find(typingdecision::kTextInputRoles.begin(), typingdecision::kTextInputRoles.end(), role)
           != typingdecision::kTextInputRoles.end();
}

TypedKeeping typedKeeping(const KeyDestination& d)
{
    // What another client took never shows where the key was meant to go.
    if (d.grabbed)
        return TypedKeeping::bullets;
    if (d.known && !d.elsewhere && d.role) {
        if (d.secretField)
            return TypedKeeping::bullets;
        if (d.terminal)
            return TypedKeeping::whenEchoed;
        if (isTextInputRole(*d.role))
            return TypedKeeping::asTyped;
    }
    // The window the key went to is a terminal's, whatever the bus told (or
    // did not tell) of it: what it echoed decides.
    if (d.windowOfATerminal)
        return TypedKeeping::whenEchoed;
    return TypedKeeping::bullets;
}

bool isSecretPrompt(std::string_view line, std::string_view typed)
{
    const std::string lower = text::lowercased(line);
    const std::size_t colon = lower.rfind(':');
    if (colon == std::string::npos)
        return false;
    const bool asks = std::any_of(typingdecision::kSecretWords.begin(), typingdecision::kSecretWords.end(),
                                  [&](std::string_view word) { return typingdecision::holdsWord(lower, colon, word); });
    if (!asks)
        return false;
    // After the colon: nothing, a cursor, or the keys typed so far echoed.
    const std::string rest = typingdecision::withoutSpaces(line.substr(colon + 1));
    if (text::graphemeCount(rest) <= typingdecision::kCursorMarks)
        return true;
    const std::string keys = typingdecision::withoutSpaces(typed);
    return !keys.empty() && keys.rfind(rest.substr(0, std::min(rest.size(), keys.size())), 0) == 0
           && rest.size() <= keys.size() + typingdecision::kCursorMarks;
}

bool asksForSecret(std::string_view terminalText, std::string_view typed)
{
    std::size_t end = terminalText.size();
    while (end > 0) {
        const std::size_t start = terminalText.rfind('\n', end - 1);
        const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
        const std::string_view line = terminalText.substr(from, end - from);
        if (!text::isWhitespaceOnly(line))
            return isSecretPrompt(line, typed);
        if (start == std::string_view::npos)
            break;
        end = start;
    }
    return false;
}

bool showsTyped(std::string_view shown, std::string_view typed)
{
    const std::u32string needle = typingdecision::looseCharacters(typed);
    const std::u32string haystack = typingdecision::looseCharacters(shown);
    if (needle.empty())
        return false;
    // Misread characters allowed: none in a short run, one in eight in a longer one.
    const std::size_t allowed = needle.size() >= 8 ? needle.size() / 8 : 0;
    // The fewest edits that make the needle match a stretch of the text
    // ending at each place (approximate search).
    std::vector<std::size_t> column(needle.size() + 1);
    for (std::size_t i = 0; i <= needle.size(); ++i)
        column[i] = i;
    if (column.back() <= allowed)
        return true;
    for (const char32_t c : haystack) {
        std::size_t diagonal = column[0];
        column[0] = 0;
        for (std::size_t i = 1; i <= needle.size(); ++i) {
            const std::size_t above = column[i];
            column[i] = std::min({column[i] + 1, column[i - 1] + 1, diagonal + (needle[i - 1] == c ? 0 : 1)});
            diagonal = above;
        }
        if (column.back() <= allowed)
            return true;
    }
    return false;
}

} // namespace quorva
