#pragma once

#include "model/PrivateField.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The accessibility description of one interface element. Roles keep the
// AX vocabulary ("AXButton", subrole "AXSecureTextField", "AXWebArea", ...).
struct UIElementInfo {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    std::optional<std::string> elementDescription;
    std::optional<std::string> placeholder;
    std::optional<std::string> help;
    // A pop-up button named by its label ("Tab position"): the choice it
    // shows ("Top"), by which its toolkit names it.
    std::optional<std::string> value;
    std::optional<NormalizedRect> frame;
    std::optional<std::string> windowTitle;
    std::optional<NormalizedRect> windowFrame;
    std::optional<std::string> appName;
    std::optional<std::string> bundleID;
    std::optional<std::string> website;
    std::optional<std::string> area;
    std::optional<bool> opensPopup;
    std::optional<std::string> popupKind;
    std::optional<NormalizedRect> popupFrame;
    std::optional<std::vector<PrivateField>> privateFields;

    // The first of title, description, placeholder and help that is not blank, trimmed.
    std::optional<std::string> label() const;
    // The role without a leading "AX", lower-cased ("AXTextField" gives "textfield").
    std::optional<std::string> shortRole() const;

    friend bool operator==(const UIElementInfo&, const UIElementInfo&) = default;
};

template <>
struct JsonCoder<UIElementInfo> {
    static Json encode(const UIElementInfo& e);
    static UIElementInfo decode(const Json& json, const std::string& path);
};

} // namespace quorva
