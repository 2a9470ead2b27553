#include "model/GuideFolder.h"

namespace quorva {

namespace {

struct IconInfo {
    FolderIcon icon;
    std::string_view symbol;
    std::string_view label;
};

constexpr IconInfo kIcons[] = {
    {FolderIcon::folder, "folder", "Folder"},
    {FolderIcon::star, "star", "Star"},
    {FolderIcon::briefcase, "briefcase", "Briefcase"},
    {FolderIcon::tag, "tag", "Tag"},
    {FolderIcon::book, "book.closed", "Book"},
    {FolderIcon::chart, "chart.bar", "Chart"},
    {FolderIcon::bolt, "bolt", "Bolt"},
    {FolderIcon::heart, "heart", "Heart"},
    {FolderIcon::flag, "flag", "Flag"},
    {FolderIcon::globe, "globe", "Globe"},
    {FolderIcon::code, "chevron.left.forwardslash.chevron.right", "Code"},
    {FolderIcon::mail, "envelope", "Mail"},
    {FolderIcon::team, "person.2", "Team"},
    {FolderIcon::training, "graduationcap", "Training"},
    {FolderIcon::tools, "wrench.and.screwdriver", "Tools"},
    {FolderIcon::settings, "gearshape", "Settings"},
    {FolderIcon::ideas, "lightbulb", "Ideas"},
    {FolderIcon::docs, "doc.text", "Docs"},
    {FolderIcon::billing, "creditcard", "Billing"},
    {FolderIcon::shop, "cart", "Shop"},
    {FolderIcon::security, "lock", "Security"},
    {FolderIcon::design, "paintbrush", "Design"},
    {FolderIcon::marketing, "megaphone", "Marketing"},
    {FolderIcon::help, "questionmark.circle", "Help"},
};

const IconInfo& info(FolderIcon icon)
{
    for (const auto& entry : kIcons)
        if (entry.icon == icon)
            return entry;
    return kIcons[0];
}

} // namespace

std::string_view symbolName(FolderIcon icon)
{
    return info(icon).symbol;
}

std::string_view label(FolderIcon icon)
{
    return info(icon).label;
}

Json JsonCoder<GuideFolder>::encode(const GuideFolder& f)
{
    JsonObjectWriter w;
    w.set("id", f.id);
    w.set("name", f.name);
    w.set("icon", f.icon);
    return w.take();
}

GuideFolder JsonCoder<GuideFolder>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "GuideFolder");
    return {r.required<Uuid>("id"), r.required<std::string>("name"), r.required<FolderIcon>("icon")};
}

} // namespace quorva
