#include "pins/PageElementInspector.h"

#include "model/UnicodeText.h"

namespace quorva {

std::string PageElementInspector::summary(const std::optional<std::string>& role,
                                          const std::optional<std::string>& roleDescription,
                                          const std::optional<std::string>& label)
{
    std::string kind = "element";
    if (roleDescription) {
        kind = *roleDescription;
    } else if (role) {
        kind = *role;
        if (kind.rfind("AX", 0) == 0)
            kind = text::lowercased(kind.substr(2));
    }
    if (!label || label->empty())
        return kind;
    std::string shown = *label;
    if (text::graphemeCount(shown) > 40)
        shown = text::prefixGraphemes(shown, 40) + "…";
    return kind + " “" + shown + "”";
}

} // namespace quorva
