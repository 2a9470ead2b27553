#pragma once

// One running Quorva per desktop session and display: a second launch asks
// the running one to show its window, then leaves. Without it a launch from
// the desktop's application menu (the only way back to a closed window where
// the desktop has no tray) started a second copy that could not take the
// global shortcuts.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace quorva {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `name` is the path of the socket; see `defaultName`.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user's session on this display, in the runtime folder.
    static QString defaultName();

    // True when a running instance answered and was asked to show its window.
    bool askRunningInstance(int timeoutMs = 1000);
    // Listens for later launches (a socket left by a crashed run is replaced);
    // `onOpen` runs on this thread for each. False when nothing can listen.
    bool listen(std::function<void()> onOpen);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
    std::function<void()> onOpen_;
};

} // namespace quorva
