#include "model/Logger.h"
#include "model/SessionStore.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorva");
    QApplication::setOrganizationDomain("velmo.com");

    const quorva::Logger log("App");
    const quorva::SessionStore store;
    const auto sessions = store.listSessions();
    log.notice("Quorva started with {} recording(s) in {}", sessions.size(), store.root().string());

    QLabel window(QString("Quorva — %1 recording(s)").arg(sessions.size()));
    window.setWindowTitle("Quorva");
    window.setMinimumSize(480, 240);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    return QApplication::exec();
}
