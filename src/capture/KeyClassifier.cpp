#include "capture/KeyClassifier.h"

#include "model/JsonCoding.h"
#include "model/JsonNesting.h"
#include "model/UnicodeText.h"
#include "model/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace quorva::KeyClassifier {
namespace {

constexpr std::int64_t kSpaceKeyCode = 49;

constexpr std::array<std::pair<std::int64_t, std::string_view>, 26> kSpecialKeys{{
    {36, "Enter"},        {76, "Enter"},  {48, "Tab"},       {53, "Esc"},       {51, "Delete"},
    {117, "Forward Delete"}, {123, "←"},  {124, "→"},        {125, "↓"},        {126, "↑"},
    {115, "Home"},        {119, "End"},   {116, "Page Up"},  {121, "Page Down"}, {122, "F1"},
    {120, "F2"},          {99, "F3"},     {118, "F4"},       {96, "F5"},        {97, "F6"},
    {98, "F7"},           {100, "F8"},    {101, "F9"},       {109, "F10"},      {103, "F11"},
    {111, "F12"},
}};

std::optional<RecordingShortcutKey> decodeShortcut(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto code = json.find("keyCode");
    auto mods = json.find("carbonModifiers");
    if (code == json.end() || mods == json.end() || !code->is_number_integer() || !mods->is_number_integer())
        return std::nullopt;
    const auto keyCode = code->get<std::int64_t>();
    const auto modifiers = mods->get<std::int64_t>();
    if (keyCode < 0 || modifiers < 0 || keyCode > 0xffffffffLL || modifiers > 0xffffffffLL)
        return std::nullopt;
    return RecordingShortcutKey{static_cast<std::uint32_t>(keyCode), static_cast<std::uint32_t>(modifiers)};
}

} // namespace

std::optional<std::string_view> specialKeyName(std::int64_t keyCode)
{
    for (const auto& [code, name] : kSpecialKeys) {
        if (code == keyCode)
            return name;
    }
    return std::nullopt;
}

std::string modifierPrefix(std::uint32_t carbonModifiers)
{
    std::string prefix;
    if (carbonModifiers & carbon::control)
        prefix += "⌃";
    if (carbonModifiers & carbon::option)
        prefix += "⌥";
    if (carbonModifiers & carbon::shift)
        prefix += "⇧";
    if (carbonModifiers & carbon::command)
        prefix += "⌘";
    return prefix;
}

std::optional<KeyInfo> classify(const KeyPress& press, const RecordingShortcutKey& recordingShortcut)
{
    const std::uint32_t held = press.modifiers & carbon::all;
    if (press.keyCode >= 0 && static_cast<std::uint32_t>(press.keyCode) == recordingShortcut.keyCode
        && held == (recordingShortcut.carbonModifiers & carbon::all))
        return std::nullopt;

    const bool command = held & carbon::command;
    const bool control = held & carbon::control;
    const bool option = held & carbon::option;
    const bool shift = held & carbon::shift;
    const std::string prefix = modifierPrefix(held);
    const auto special = specialKeyName(press.keyCode);

    KeyInfo info;
    info.keyCode = press.keyCode;
    info.isRepeat = press.isRepeat;

    if (command || control) {
        info.kind = KeyInfo::Kind::shortcut;
        if (special)
            info.text = prefix + std::string(*special);
        else if (press.keyCode == kSpaceKeyCode)
            info.text = prefix + "Space";
        else
            info.text = prefix + text::uppercased(press.charactersIgnoringModifiers);
        return info;
    }
    if (special) {
        info.kind = KeyInfo::Kind::special;
        info.text = (option || shift) ? prefix + std::string(*special) : std::string(*special);
        return info;
    }
    if (option && press.keyCode == kSpaceKeyCode) {
        info.kind = KeyInfo::Kind::shortcut;
        info.text = prefix + "Space";
        return info;
    }
    // Alt on Linux types nothing of its own: an Alt combination that leaves
    // the character unchanged is a command (a menu accelerator), not typing.
    if (option && !press.optionAltersCharacters && !press.charactersIgnoringModifiers.empty()) {
        info.kind = KeyInfo::Kind::shortcut;
        info.text = prefix + text::uppercased(press.charactersIgnoringModifiers);
        return info;
    }
    if (!press.characters.empty()) {
        info.kind = KeyInfo::Kind::text;
        info.text = press.characters;
        return info;
    }
    return std::nullopt;
}

RecordingShortcutKey savedRecordingShortcut(const UserDefaults& defaults)
{
    constexpr std::string_view key = "recordingShortcut";
    if (auto object = defaults.object(key)) {
        if (auto decoded = decodeShortcut(*object))
            return *decoded;
    }
    if (auto data = defaults.data(key)) {
        auto json = jsonNestingWithin(*data, kMaxJsonNesting) ? nlohmann::json::parse(*data, nullptr, false)
                                                               : nlohmann::json(nlohmann::json::value_t::discarded);
        if (!json.is_discarded()) {
            if (auto decoded = decodeShortcut(json))
                return *decoded;
        }
    }
    if (auto textValue = defaults.string(key)) {
        auto json = jsonNestingWithin(*textValue, kMaxJsonNesting)
                        ? nlohmann::json::parse(*textValue, nullptr, false)
                        : nlohmann::json(nlohmann::json::value_t::discarded);
        if (!json.is_discarded()) {
            if (auto decoded = decodeShortcut(json))
                return *decoded;
        }
    }
    return RecordingShortcutKey{};
}

} // namespace quorva::KeyClassifier
