#include "library/AppIcon.h"

#include "look/SharedLook.h"
#include "model/UnicodeText.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace quorva {

namespace fs = std::filesystem;

AppIconLookup::AppIconLookup(std::vector<fs::path> applicationFolders) : folders_(std::move(applicationFolders)) {}

std::vector<fs::path> AppIconLookup::xdgApplicationFolders()
{
    std::vector<fs::path> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        folders.push_back(fs::path(home) / "applications");
    else if (const char* user = std::getenv("HOME"))
        folders.push_back(fs::path(user) / ".local/share/applications");
    std::string dirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start)
            folders.push_back(fs::path(dirs.substr(start, end - start)) / "applications");
        start = end + 1;
    }
    return folders;
}

AppIconLookup& AppIconLookup::shared()
{
    static AppIconLookup lookup(xdgApplicationFolders());
    return lookup;
}

void AppIconLookup::scan()
{
    scanned_ = true;
    ++scans_;
    for (const auto& folder : folders_) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".desktop")
                continue;
            // The desktop id: the path below the folder with "/" as "-".
            std::string id = fs::relative(it->path(), folder, ec).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            std::ifstream file(it->path());
            std::string line, name, icon;
            bool inMain = false, hidden = false;
            while (std::getline(file, line)) {
                if (!line.empty() && line.front() == '[') {
                    inMain = line == "[Desktop Entry]";
                    continue;
                }
                if (!inMain)
                    continue;
                if (line.rfind("Name=", 0) == 0)
                    name = line.substr(5);
                else if (line.rfind("Icon=", 0) == 0)
                    icon = line.substr(5);
                else if (line == "NoDisplay=true" || line == "Hidden=true")
                    hidden = true;
            }
            if (icon.empty())
                continue;
            byID_.emplace(text::lowercased(id), icon);
            if (!name.empty() && !hidden)
                byName_.emplace(text::lowercased(name), icon);
        }
    }
}

std::optional<std::string> AppIconLookup::iconKey(const std::string& appName)
{
    if (auto hit = cache_.find(appName); hit != cache_.end())
        return hit->second;
    if (!scanned_)
        scan();
    std::optional<std::string> key;
    const std::string wanted = text::lowercased(appName);
    if (!wanted.empty()) {
        if (auto it = byID_.find(wanted); it != byID_.end())
            key = it->second;
        else if (auto named = byName_.find(wanted); named != byName_.end())
            key = named->second;
    }
    cache_[appName] = key;
    return key;
}

QIcon AppIconLookup::icon(const std::string& appName)
{
    const auto key = iconKey(appName);
    if (!key)
        return {};
    // An absolute Icon= path comes from the installed entry itself, never from
    // the recorded name; a theme name goes through the icon theme.
    if (fs::path(*key).is_absolute()) {
        std::error_code ec;
        return fs::is_regular_file(*key, ec) ? QIcon(QString::fromStdString(*key)) : QIcon();
    }
    return QIcon::fromTheme(QString::fromStdString(*key));
}

QColor appBadgeColor(const std::string& appName)
{
    static const std::uint32_t colors[8] = {0x6E40C9, 0x147EFB, 0x1A8CFF, 0x1DB45A,
                                            0x4B55E6, 0xE0752D, 0xD23F7A, 0x0F9D9A};
    std::uint64_t sum = 0;
    const QString text = QString::fromStdString(appName);
    for (char32_t c : text.toUcs4())
        sum += c;
    return QColor::fromRgb(colors[sum % 8]);
}

QPixmap appIconPixmap(const std::optional<std::string>& appName, int size, double ratio)
{
    static std::map<std::pair<std::string, int>, QPixmap> made;
    const auto cacheKey = std::pair(appName ? "=" + *appName : std::string(), int(size * ratio));
    if (auto it = made.find(cacheKey); it != made.end())
        return it->second;
    QPixmap pixmap;
    if (appName) {
        const QIcon icon = AppIconLookup::shared().icon(*appName);
        if (!icon.isNull())
            pixmap = icon.pixmap(QSize(size, size), ratio);
    }
    if (pixmap.isNull()) {
        pixmap = QPixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, size, size), size * 0.25, size * 0.25);
        p.fillPath(shape, appName ? appBadgeColor(*appName) : adaptiveColor(0xE6E6EB, 0x34343A).current());
        const QString name = appName ? QString::fromStdString(*appName) : QString();
        QFont font;
        font.setBold(appName && !name.isEmpty());
        if (!name.isEmpty()) {
            font.setPixelSize(std::max(1, int(size * 0.53)));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, name.left(1).toUpper());
        } else {
            // The record mark: a ring with a dot.
            p.setPen(QPen(Palette::inkSecondary().current(), std::max(1.0, size * 0.08)));
            const double r = size * 0.3;
            p.drawEllipse(QPointF(size / 2.0, size / 2.0), r, r);
            p.setBrush(Palette::inkSecondary().current());
            p.drawEllipse(QPointF(size / 2.0, size / 2.0), r * 0.45, r * 0.45);
        }
    }
    made[cacheKey] = pixmap;
    return pixmap;
}

} // namespace quorva
