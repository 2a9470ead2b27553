#include "model/UIElementInfo.h"

#include "model/UnicodeText.h"

namespace quorva {

std::optional<std::string> UIElementInfo::label() const
{
    for (const auto* candidate : {&title, &elementDescription, &placeholder, &help}) {
        if (!*candidate)
            continue;
        std::string text = text::trimmed(**candidate);
        if (!text.empty())
            return text;
    }
    return std::nullopt;
}

std::optional<std::string> UIElementInfo::shortRole() const
{
    if (!role)
        return std::nullopt;
    std::string_view rest = *role;
    if (rest.starts_with("AX"))
        rest.remove_prefix(2);
    if (rest.empty())
        return std::nullopt;
    return text::lowercased(rest);
}

Json JsonCoder<UIElementInfo>::encode(const UIElementInfo& e)
{
    JsonObjectWriter w;
    w.setIfPresent("role", e.role);
    w.setIfPresent("subrole", e.subrole);
    w.setIfPresent("title", e.title);
    w.setIfPresent("elementDescription", e.elementDescription);
    w.setIfPresent("placeholder", e.placeholder);
    w.setIfPresent("help", e.help);
    w.setIfPresent("value", e.value);
    w.setIfPresent("frame", e.frame);
    w.setIfPresent("windowTitle", e.windowTitle);
    w.setIfPresent("windowFrame", e.windowFrame);
    w.setIfPresent("appName", e.appName);
    w.setIfPresent("bundleID", e.bundleID);
    w.setIfPresent("website", e.website);
    w.setIfPresent("area", e.area);
    w.setIfPresent("opensPopup", e.opensPopup);
    w.setIfPresent("popupKind", e.popupKind);
    w.setIfPresent("popupFrame", e.popupFrame);
    w.setIfPresent("privateFields", e.privateFields);
    return w.take();
}

UIElementInfo JsonCoder<UIElementInfo>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "UIElementInfo");
    UIElementInfo e;
    e.role = r.optional<std::string>("role");
    e.subrole = r.optional<std::string>("subrole");
    e.title = r.optional<std::string>("title");
    e.elementDescription = r.optional<std::string>("elementDescription");
    e.placeholder = r.optional<std::string>("placeholder");
    e.help = r.optional<std::string>("help");
    e.value = r.optional<std::string>("value");
    e.frame = r.optional<NormalizedRect>("frame");
    e.windowTitle = r.optional<std::string>("windowTitle");
    e.windowFrame = r.optional<NormalizedRect>("windowFrame");
    e.appName = r.optional<std::string>("appName");
    e.bundleID = r.optional<std::string>("bundleID");
    e.website = r.optional<std::string>("website");
    e.area = r.optional<std::string>("area");
    e.opensPopup = r.optional<bool>("opensPopup");
    e.popupKind = r.optional<std::string>("popupKind");
    e.popupFrame = r.optional<NormalizedRect>("popupFrame");
    e.privateFields = r.optional<std::vector<PrivateField>>("privateFields");
    return e;
}

} // namespace quorva
