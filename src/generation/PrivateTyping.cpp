#include "generation/PrivateTyping.h"

#include "model/UnicodeText.h"

namespace quorva {

bool isSecureTyping(const UserAction* action, bool hideSignInDetails)
{
    if (!action || action->kind != UserAction::Kind::typing)
        return false;
    if (const auto& element = action->element) {
        // The subrole is where the accessibility layer marks secure fields;
        // some toolkits report it as the role.
        if (element->role.value_or("") == "AXSecureTextField" || element->subrole.value_or("") == "AXSecureTextField")
            return true;
        if (hideSignInDetails && classifyPrivateField(action->element) == PrivateField::Kind::password)
            return true;
    }
    return action->text && text::isBulletsOnly(*action->text);
}

std::optional<PrivateField::Kind> privateKindOfTyping(const UserAction* action, bool hideSignInDetails)
{
    if (!hideSignInDetails || !action || action->kind != UserAction::Kind::typing
        || isSecureTyping(action, hideSignInDetails))
        return std::nullopt;
    const auto kind = classifyPrivateField(action->element);
    if (kind == PrivateField::Kind::email || kind == PrivateField::Kind::username)
        return kind;
    if (action->text) {
        const std::string trimmedText = text::trimmed(*action->text);
        if (text::graphemeCount(trimmedText) <= 254 && isWholeEmailAddress(trimmedText))
            return PrivateField::Kind::email;
    }
    return std::nullopt;
}

std::string maskedTypingText(PrivateField::Kind kind)
{
    return "[" + std::string(toString(kind)) + "]";
}

std::optional<std::string> recordableTypedText(const UserAction& action)
{
    if (!action.text || action.kind != UserAction::Kind::typing)
        return action.text;
    // Records are masked whatever the privacy setting says: the setting is
    // about what the guide shows, not about keeping secrets in side files.
    if (isSecureTyping(&action, true))
        return maskedTypingText(PrivateField::Kind::password);
    if (auto kind = privateKindOfTyping(&action, true))
        return maskedTypingText(*kind);
    return action.text;
}

} // namespace quorva
