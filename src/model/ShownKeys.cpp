#include "model/ShownKeys.h"

namespace quorva {

ShownKeys shownKeys(std::string_view stored)
{
    std::array<bool, kShownModifiers.size()> held{};
    std::string_view rest = stored;
    for (bool matched = true; matched && !rest.empty();) {
        matched = false;
        for (std::size_t i = 0; i < kShownModifiers.size(); ++i) {
            if (rest.starts_with(kShownModifiers[i].first)) {
                held[i] = true;
                rest.remove_prefix(kShownModifiers[i].first.size());
                matched = true;
                break;
            }
        }
    }
    ShownKeys out;
    for (std::size_t i = 0; i < kShownModifiers.size(); ++i)
        if (held[i])
            out.modifiers.push_back(kShownModifiers[i].second);
    out.key = std::string(rest);
    for (const auto& [name, shown] : kShownKeyNames)
        if (rest == name)
            out.key = std::string(shown);
    return out;
}

namespace {

std::string joined(const ShownKeys& keys, std::string_view separator)
{
    std::string out;
    auto add = [&](std::string_view part) {
        if (!out.empty())
            out += separator;
        out += part;
    };
    for (auto modifier : keys.modifiers)
        add(modifier);
    if (!keys.key.empty())
        add(keys.key);
    return out;
}

} // namespace

std::string shownShortcut(std::string_view stored)
{
    return joined(shownKeys(stored), "+");
}

std::string spokenShortcut(std::string_view stored)
{
    return joined(shownKeys(stored), " + ");
}

std::vector<std::string> shownKeyCaps(std::string_view stored)
{
    const ShownKeys keys = shownKeys(stored);
    std::vector<std::string> caps(keys.modifiers.begin(), keys.modifiers.end());
    if (!keys.key.empty())
        caps.push_back(keys.key);
    return caps;
}

} // namespace quorva
