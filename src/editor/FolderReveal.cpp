#include "editor/FolderReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

namespace quorva {

FolderReveal FolderReveal::desktop()
{
    FolderReveal reveal;
    reveal.showItems = [](const std::filesystem::path& folder) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString()} << QString();
        // Asked without waiting: when no file manager answers within 3 s, the folder is opened instead.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [url](QDBusPendingCallWatcher* done) {
            if (done->isError())
                QDesktopServices::openUrl(url);
            done->deleteLater();
        });
        return true;
    };
    reveal.openFolder = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    return reveal;
}

void FolderReveal::reveal(const std::filesystem::path& folder) const
{
    if (showItems && showItems(folder))
        return;
    if (openFolder)
        openFolder(folder);
}

} // namespace quorva
