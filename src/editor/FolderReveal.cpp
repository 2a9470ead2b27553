#include "editor/FolderReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        return reply.type() == QDBusMessage::ReplyMessage;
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
