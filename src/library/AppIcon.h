#pragma once

// The icon of a recorded application: looked up read-only among the desktop
// entries of the installed applications (matched by the entry's id or its
// Name= against the name the recording stored) and drawn from the icon
// theme with the entry's Icon= key. A recorded name never becomes part of a
// file path. Without an icon: a rounded badge with the name's first letter.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class AppIconLookup {
public:
    // `applicationFolders`: the folders holding desktop entries, searched in
    // order (the first entry with an id wins); default: the XDG ones.
    explicit AppIconLookup(std::vector<std::filesystem::path> applicationFolders);
    static AppIconLookup& shared();
    static std::vector<std::filesystem::path> xdgApplicationFolders();

    // The Icon= value of the entry for the application, or none; cached per
    // name (misses too), so each name is looked up once.
    std::optional<std::string> iconKey(const std::string& appName);
    // The icon, or a null icon when there is none.
    QIcon icon(const std::string& appName);
    int scans() const { return scans_; }

private:
    void scan();

    std::vector<std::filesystem::path> folders_;
    bool scanned_ = false;
    int scans_ = 0;
    std::map<std::string, std::string> byID_;   // desktop id (lower case) → Icon=
    std::map<std::string, std::string> byName_; // Name= (lower case) → Icon=
    std::map<std::string, std::optional<std::string>> cache_;
};

// The badge colour of a name: the sum of its code points, mod 8, into the
// eight badge colours.
QColor appBadgeColor(const std::string& appName);

// The icon or the badge, `size` pixels square at `ratio`.
QPixmap appIconPixmap(const std::optional<std::string>& appName, int size, double ratio = 1);

} // namespace quorva
