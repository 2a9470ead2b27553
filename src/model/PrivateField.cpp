#include "model/PrivateField.h"

#include "model/UIElementInfo.h"
#include "model/UnicodeText.h"
#include "model/UserDefaults.h"

#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace quorva {

Json JsonCoder<PrivateField>::encode(const PrivateField& f)
{
    JsonObjectWriter w;
    w.set("kind", f.kind);
    w.set("frame", f.frame);
    w.setIfPresent("value", f.value);
    return w.take();
}

PrivateField JsonCoder<PrivateField>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "PrivateField");
    PrivateField f;
    f.kind = r.required<PrivateField::Kind>("kind");
    f.frame = r.required<NormalizedRect>("frame");
    f.value = r.optional<std::string>("value");
    return f;
}

namespace {

const icu::RegexPattern& emailPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}"), 0, parseError,
            status));
        return p;
    }();
    return *pattern;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words)
{
    for (auto word : words)
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

bool isWholeEmailAddress(std::string_view value)
{
    const std::string trimmedValue = text::trimmed(value);
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(trimmedValue);
    if (unicode.length() >= 255 || unicode.isEmpty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(emailPattern().matcher(unicode, status));
    if (U_FAILURE(status) || !matcher->find())
        return false;
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    return U_SUCCESS(status) && end - start == unicode.length();
}

std::optional<PrivateField::Kind> matchPrivateFieldLabels(const std::optional<std::string>& role,
                                                          const std::optional<std::string>& subrole,
                                                          const std::vector<std::optional<std::string>>& labels,
                                                          const std::optional<std::string>& value)
{
    if (subrole && *subrole == "AXSecureTextField")
        return PrivateField::Kind::password;
    const std::string roleText = role.value_or("");
    if (roleText != "AXTextField" && roleText != "AXComboBox")
        return std::nullopt;

    std::string labelText;
    bool first = true;
    for (const auto& label : labels) {
        if (!label)
            continue;
        if (!first)
            labelText += ' ';
        labelText += text::lowercased(*label);
        first = false;
    }
    if (containsAny(labelText, {"password", "passwort", "passcode", "contraseña", "mot de passe", "senha", "pin code"}))
        return PrivateField::Kind::password;
    if (containsAny(labelText, {"e-mail", "email", "mail address", "correo"}))
        return PrivateField::Kind::email;
    if (containsAny(labelText, {"username", "user name", "user id", "userid", "login", "log in", "sign in",
                                "sign-in", "account name", "apple id", "identifier"}))
        return PrivateField::Kind::username;
    if (value && isWholeEmailAddress(*value))
        return PrivateField::Kind::email;
    return std::nullopt;
}

std::optional<PrivateField::Kind> classifyPrivateField(const UIElementInfo* info)
{
    if (!info)
        return std::nullopt;
    return matchPrivateFieldLabels(info->role, info->subrole,
                                   {info->title, info->elementDescription, info->placeholder, info->help},
                                   std::nullopt);
}

std::optional<PrivateField::Kind> classifyPrivateField(const std::optional<UIElementInfo>& info)
{
    return classifyPrivateField(info ? &*info : nullptr);
}

bool hideSignInDetails(const UserDefaults& defaults)
{
    return defaults.boolValue(kHideSignInDetailsKey).value_or(true);
}

bool hideSignInDetails()
{
    return hideSignInDetails(UserDefaults::standard());
}

} // namespace quorva
