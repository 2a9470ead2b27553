// What an element shows as text: a field's or a label's value, a slider's
// number, what a terminal shows, a page's address.

#include "platform/AtspiElement.h"

#include <cmath>
#include <cstdio>

namespace quorva {

using atspi::nonEmpty;

std::optional<std::string> AtspiElement::terminalText() const
{
    if (atspiRole() != ATSPI_ROLE_TERMINAL)
        return std::nullopt;
    GRef<AtspiText> textIface(atspi_accessible_get_text_iface(object_.get()));
    if (!textIface)
        return std::nullopt;
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(textIface.get(), &error);
    if (check(error) || count < 0)
        return std::nullopt;
    constexpr gint kShown = 20000;
    GError* textError = nullptr;
    gchar* raw = atspi_text_get_text(textIface.get(), std::max(0, count - kShown), count, &textError);
    if (check(textError)) {
        g_free(raw);
        return std::nullopt;
    }
    std::string out = raw ? raw : "";
    g_free(raw);
    return out;
}

std::optional<std::string> AtspiElement::value(const AxRoleName& role) const
{
    if (role.subrole == "AXSecureTextField")
        return std::nullopt; // a password is never read
    if (role.role == "AXStaticText") {
        if (auto n = name())
            return n;
    }
    if (role.role == "AXStaticText" || role.role == "AXTextField" || role.role == "AXTextArea"
        || role.role == "AXComboBox") {
        GRef<AtspiText> textIface(atspi_accessible_get_text_iface(object_.get()));
        if (!textIface)
            return std::nullopt;
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(textIface.get(), &error);
        if (check(error) || count <= 0)
            return std::nullopt;
        GError* textError = nullptr;
        auto out = nonEmpty(atspi_text_get_text(textIface.get(), 0, std::min(count, 4000), &textError));
        check(textError);
        return out;
    }
    GRef<AtspiValue> valueIface(atspi_accessible_get_value_iface(object_.get()));
    if (!valueIface)
        return std::nullopt;
    GError* error = nullptr;
    const gdouble current = atspi_value_get_current_value(valueIface.get(), &error);
    if (check(error) || !std::isfinite(current))
        return std::nullopt;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", current);
    return std::string(buffer);
}

std::optional<std::string> AtspiElement::url() const
{
    if (atspiRole() != ATSPI_ROLE_DOCUMENT_WEB)
        return std::nullopt;
    GRef<AtspiDocument> document(atspi_accessible_get_document_iface(object_.get()));
    if (document) {
        for (const char* key : {"DocURL", "URI"}) {
            GError* error = nullptr;
            auto value = nonEmpty(atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(key), &error));
            if (check(error))
                continue;
            if (value)
                return value;
        }
    }
    return objectAttribute("DocURL");
}

} // namespace quorva
