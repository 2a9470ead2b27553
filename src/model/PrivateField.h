#pragma once

#include "model/NormalizedRect.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class UserDefaults;
struct UIElementInfo;

// A sign-in field seen on screen.
struct PrivateField {
    enum class Kind { password, email, username };

    Kind kind = Kind::password;
    NormalizedRect frame;             // may reach past the unit square
    std::optional<std::string> value; // never for a password field

    friend bool operator==(const PrivateField&, const PrivateField&) = default;
};

template <>
struct EnumNames<PrivateField::Kind> {
    static constexpr const char* typeName = "PrivateField.Kind";
    static constexpr std::array cases{std::pair{PrivateField::Kind::password, "password"},
                                      std::pair{PrivateField::Kind::email, "email"},
                                      std::pair{PrivateField::Kind::username, "username"}};
};

template <>
struct JsonCoder<PrivateField> {
    static Json encode(const PrivateField& f);
    static PrivateField decode(const Json& json, const std::string& path);
};

// Classifies one element as a sign-in field from its accessibility role and
// subrole, its labels (title, description, placeholder, help, DOM identifier,
// ...) and its value.
std::optional<PrivateField::Kind> matchPrivateFieldLabels(const std::optional<std::string>& role,
                                                          const std::optional<std::string>& subrole,
                                                          const std::vector<std::optional<std::string>>& labels,
                                                          const std::optional<std::string>& value);

// matchPrivateFieldLabels with the element's role, subrole, title,
// description, placeholder and help, and no value.
std::optional<PrivateField::Kind> classifyPrivateField(const UIElementInfo* info);
std::optional<PrivateField::Kind> classifyPrivateField(const std::optional<UIElementInfo>& info);

// Whether `value` (trimmed) is exactly one e-mail address.
bool isWholeEmailAddress(std::string_view value);

// The settings key, and the setting: hide sign-in details in generated guides
// (true unless a Boolean false is stored).
inline constexpr std::string_view kHideSignInDetailsKey = "privacy.hideSignInDetails"; // settings::hideSignInDetails
bool hideSignInDetails();
bool hideSignInDetails(const UserDefaults& defaults);

} // namespace quorva
