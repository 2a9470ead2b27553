// A file manager for the whole-road tests: it takes the name
// org.freedesktop.FileManager1 on the session bus and writes each call it
// gets, one line each ("ShowItems file:///…"), to the file its first
// argument names. It opens no window. It prints "ready" once its name is
// taken.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManager(QString log) : log_(std::move(log)) {}

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { note("ShowItems", uris); }
    Q_SCRIPTABLE void ShowFolders(const QStringList& uris, const QString&) { note("ShowFolders", uris); }
    Q_SCRIPTABLE void ShowItemProperties(const QStringList& uris, const QString&) { note("ShowItemProperties", uris); }

private:
    void note(const char* call, const QStringList& uris)
    {
        QFile out(log_);
        if (out.open(QIODevice::Append))
            out.write(QByteArray(call) + ' ' + uris.join(' ').toUtf8() + '\n');
    }
    QString log_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    FileManager manager(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportScriptableSlots)
        || !bus.registerService("org.freedesktop.FileManager1")) {
        std::fprintf(stderr, "can't take org.freedesktop.FileManager1\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "FakeFileManager.moc"
