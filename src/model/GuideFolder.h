#pragma once

#include "model/JsonCoding.h"
#include "model/Uuid.h"

#include <string>
#include <string_view>

namespace quorva {

// The 24 folder icons, in the order an icon picker lists them.
enum class FolderIcon {
    folder, star, briefcase, tag, book, chart, bolt, heart, flag, globe, code, mail,
    team, training, tools, settings, ideas, docs, billing, shop, security, design, marketing, help
};

template <>
struct EnumNames<FolderIcon> {
    static constexpr const char* typeName = "FolderIcon";
    using I = FolderIcon;
    static constexpr std::array cases{
        std::pair{I::folder, "folder"},     std::pair{I::star, "star"},         std::pair{I::briefcase, "briefcase"},
        std::pair{I::tag, "tag"},           std::pair{I::book, "book"},         std::pair{I::chart, "chart"},
        std::pair{I::bolt, "bolt"},         std::pair{I::heart, "heart"},       std::pair{I::flag, "flag"},
        std::pair{I::globe, "globe"},       std::pair{I::code, "code"},         std::pair{I::mail, "mail"},
        std::pair{I::team, "team"},         std::pair{I::training, "training"}, std::pair{I::tools, "tools"},
        std::pair{I::settings, "settings"}, std::pair{I::ideas, "ideas"},       std::pair{I::docs, "docs"},
        std::pair{I::billing, "billing"},   std::pair{I::shop, "shop"},         std::pair{I::security, "security"},
        std::pair{I::design, "design"},     std::pair{I::marketing, "marketing"}, std::pair{I::help, "help"},
    };
};

// The symbol name of the icon ("code" gives "chevron.left.forwardslash.chevron.right").
std::string_view symbolName(FolderIcon icon);
// The English label ("Code").
std::string_view label(FolderIcon icon);

// One user folder of the library.
struct GuideFolder {
    Uuid id;
    std::string name;
    FolderIcon icon = FolderIcon::folder;

    friend bool operator==(const GuideFolder&, const GuideFolder&) = default;
};

template <>
struct JsonCoder<GuideFolder> {
    static Json encode(const GuideFolder& f);
    static GuideFolder decode(const Json& json, const std::string& path);
};

} // namespace quorva
