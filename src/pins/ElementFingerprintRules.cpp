#include "pins/ElementFingerprintRules.h"

#include "model/UnicodeText.h"

#include <QString>

#include <algorithm>
#include <array>

namespace quorva {

namespace {

constexpr std::array<const char*, 16> kGeneratedIDPrefixes = {
    "radix-", "react-", "headlessui-", "mui-", "chakra-", "mantine-", "ember", "ext-gen",
    "yui_",   "rc-",    "downshift-",  "__next", "_r_",   "_R_",      "r:",    ":r"};

constexpr std::array<const char*, 87> kUtilityClassPrefixes = {
    "flex",       "grid",      "block",    "inline",      "hidden",  "relative",       "absolute",  "fixed",
    "sticky",     "static",    "isolate",  "p-",          "px-",     "py-",            "pt-",       "pb-",
    "pl-",        "pr-",       "m-",       "mx-",         "my-",     "mt-",            "mb-",       "ml-",
    "mr-",        "w-",        "h-",       "min-",        "max-",    "text-",          "bg-",       "border",
    "rounded",    "gap-",      "items-",   "justify-",    "self-",   "content-",       "shrink",    "grow",
    "basis-",     "overflow",  "z-",       "top-",        "left-",   "right-",         "bottom-",   "inset",
    "opacity-",   "shadow",    "outline",  "ring",        "font-",   "leading-",       "tracking-", "whitespace-",
    "truncate",   "cursor-",   "select-",  "transition",  "duration-", "ease-",        "transform", "translate-",
    "scale-",     "rotate-",   "sr-only",  "pointer-events", "space-", "divide-",      "aspect-",   "object-",
    "col-",       "row-",      "order-",   "underline",   "italic",  "uppercase",      "lowercase", "capitalize",
    "visible",    "invisible", "group",    "peer",        "dark",    "focus",          "hover"};

constexpr std::array<const char*, 4> kGeneratedClassPrefixes = {"css-", "sc-", "jsx-", "svelte-"};

constexpr std::string_view kClassSyntaxCharacters = ":[]/!@&(),=%#";

bool ruleStartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ruleEndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool ruleContains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Blanks are space separators of any kind and tabs; line breaks stay.
bool ruleIsBlank(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

std::string trimBlanks(const std::string& text)
{
    const std::u32string codes = QString::fromStdString(text).toStdU32String();
    std::size_t begin = 0, end = codes.size();
    while (begin < end && ruleIsBlank(codes[begin]))
        ++begin;
    while (end > begin && ruleIsBlank(codes[end - 1]))
        --end;
    return QString::fromStdU32String(codes.substr(begin, end - begin)).toStdString();
}

std::size_t numericCount(const std::string& text)
{
    std::size_t count = 0;
    for (char32_t c : QString::fromStdString(text).toStdU32String())
        if (QChar::isNumber(c))
            ++count;
    return count;
}

bool ruleIsHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F')
           || (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF41' && c <= U'\uFF46')
           || (c >= U'\uFF21' && c <= U'\uFF26');
}

bool allHex(const std::string& text)
{
    const auto codes = QString::fromStdString(text).toStdU32String();
    return std::all_of(codes.begin(), codes.end(), ruleIsHexDigit);
}

} // namespace

bool isStableDOMIdentifier(const std::optional<std::string>& identifier)
{
    if (!identifier)
        return false;
    const std::string id = trimBlanks(*identifier);
    const std::size_t length = text::graphemeCount(id);
    if (length == 0 || length > 64)
        return false;
    const std::string lower = text::lowercased(id);
    for (const char* prefix : kGeneratedIDPrefixes)
        if (ruleStartsWith(lower, text::lowercased(prefix)))
            return false;
    if (ruleContains(id, ":") || (ruleStartsWith(id, "_") && ruleEndsWith(id, "_")))
        return false;
    const std::size_t digits = numericCount(id);
    if (digits > 3 || static_cast<double>(digits) / static_cast<double>(length) > 0.3)
        return false;
    if (length >= 12 && allHex(id))
        return false;
    if (length >= 16)
        return ruleContains(id, "-") || ruleContains(id, "_") || digits == 0;
    return true;
}

bool isStableAXIdentifier(const std::optional<std::string>& identifier)
{
    if (!identifier)
        return false;
    const std::string id = trimBlanks(*identifier);
    const std::size_t length = text::graphemeCount(id);
    if (length == 0 || length > 100)
        return false;
    if (ruleStartsWith(id, "_NS:") || ruleStartsWith(id, "NS:"))
        return false;
    if (ruleContains(id, "<") || ruleContains(id, "0x"))
        return false;
    if (id.size() == 36 && Uuid::fromString(id))
        return false;
    return static_cast<double>(numericCount(id)) / static_cast<double>(length) <= 0.5;
}

bool isStableDOMClass(const std::string& name)
{
    const std::size_t length = text::graphemeCount(name);
    if (length < 3 || length > 40)
        return false;
    if (name.find_first_of(kClassSyntaxCharacters) != std::string::npos)
        return false;
    const std::string lower = text::lowercased(name);
    for (const char* prefix : kUtilityClassPrefixes)
        if (ruleStartsWith(lower, prefix))
            return false;
    for (const char* prefix : kGeneratedClassPrefixes)
        if (ruleStartsWith(lower, prefix))
            return false;
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : name) {
        if (c == '-' || c == '_') {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    if (pieces.empty())
        return true;
    if (!ruleContains(name, "-") && !ruleContains(name, "_"))
        return true;
    const std::string& last = pieces.back();
    const std::size_t lastLength = text::graphemeCount(last);
    if (lastLength < 5 || lastLength > 8)
        return true;
    bool lower_ = false, upperOrDigit = false;
    for (char32_t c : QString::fromStdString(last).toStdU32String()) {
        if (QChar::isLower(c))
            lower_ = true;
        if (QChar::isUpper(c) || QChar::isNumber(c))
            upperOrDigit = true;
    }
    return !(lower_ && upperOrDigit);
}

std::optional<std::vector<std::string>> stableDOMClasses(const std::optional<std::vector<std::string>>& classes)
{
    std::vector<std::string> kept;
    if (classes)
        for (const auto& name : *classes)
            if (isStableDOMClass(name) && kept.size() < 5)
                kept.push_back(name);
    if (kept.empty())
        return std::nullopt;
    return kept;
}

std::string fingerprintLabel(const ElementFingerprint& f)
{
    if (f.name)
        return *f.name;
    if (f.visibleText)
        return *f.visibleText;
    if (f.placeholder)
        return *f.placeholder;
    return {};
}

PinStrength fingerprintStrength(const ElementFingerprint& f)
{
    if (f.domIdentifier || f.axIdentifier || (f.menuPath && !f.menuPath->empty()))
        return PinStrength::strong;
    if (fingerprintLabel(f).empty())
        return PinStrength::weak;
    return f.sameNameCount && *f.sameNameCount == 1 ? PinStrength::strong : PinStrength::medium;
}

std::string elementIdentityKey(const ElementFingerprint& f)
{
    if (f.domIdentifier)
        return "id:" + *f.domIdentifier;
    if (f.axIdentifier)
        return "ax:" + *f.axIdentifier;
    if (f.menuPath && !f.menuPath->empty()) {
        std::string key = "menu:";
        for (std::size_t i = 0; i < f.menuPath->size(); ++i)
            key += (i ? ">" : "") + (*f.menuPath)[i];
        return key;
    }
    return "role:" + f.role.value_or("") + ";name:" + fingerprintLabel(f) + ";heading:"
           + f.precedingHeading.value_or("") + ";n:" + std::to_string(f.ordinal.value_or(0));
}

} // namespace quorva
