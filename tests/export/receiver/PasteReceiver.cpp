// The application a guide is pasted into, for the desktop test: a text
// window that, on Ctrl+V, reads the clipboard (at once or after a delay, as a
// slow application would) and writes one line per paste to a log file:
// "text <base64>", "image <width> <height>" or "empty".
// Usage: quorva_paste_receiver LOG DELAY_MS [OWN_CLIPBOARD_TEXT]

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextEdit>
#include <QTimer>

namespace {

QString logFile;

void note(const QByteArray& line)
{
    QFile file(logFile);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

class Receiver : public QTextEdit {
public:
    explicit Receiver(int delayMs) : delayMs_(delayMs) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->matches(QKeySequence::Paste)) {
            QTextEdit::keyPressEvent(event);
            return;
        }
        if (delayMs_ > 0)
            QTimer::singleShot(delayMs_, this, [this] { take(); });
        else
            take();
    }

private:
    void take()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (data && data->hasImage()) {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            note("image " + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()));
        } else if (data && data->hasText()) {
            append(data->text());
            note("text " + data->text().toUtf8().toBase64());
        } else {
            note("empty");
        }
    }
    int delayMs_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    logFile = QString::fromLocal8Bit(argv[1]);
    Receiver window(QString(argv[2]).toInt());
    window.setWindowTitle("Paste receiver");
    window.setGeometry(200, 300, 600, 500);
    if (argc > 3)
        QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[3]));
    window.show();
    window.activateWindow();
    window.raise();
    QTimer::singleShot(300, [] { note("ready " + QByteArray::number(QCoreApplication::applicationPid())); });
    return application.exec();
}
