#include "platform/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QUrl>

namespace quorva {

void revealInFileManager(const std::filesystem::path& item, std::function<void()> notRevealed)
{
    const QString path = QString::fromStdString(item.string());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (notRevealed)
            QTimer::singleShot(0, [notRevealed] { notRevealed(); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [notRevealed](QDBusPendingCallWatcher* w) {
        if (w->isError() && notRevealed)
            notRevealed();
        w->deleteLater();
    });
}

} // namespace quorva
