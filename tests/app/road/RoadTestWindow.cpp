// A small application for the whole-road tests: a button that changes the
// screen when clicked ("Show details" shows a coloured panel, and hides it
// again), and a plain-text editor to paste into, whose text is written to
// the file its first argument names on every change. It prints "ready"
// once shown.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Road test window");
    const QString textFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QWidget window;
    window.setWindowTitle("Road test window");
    window.resize(760, 620);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("Show details", &window);
    layout->addWidget(button);
    auto* details = new QLabel("The details of the order", &window);
    details->setMinimumHeight(200);
    details->setAlignment(Qt::AlignCenter);
    details->setStyleSheet("background: #2b6cb0; color: white; font-size: 28px;");
    details->setVisible(false);
    layout->addWidget(details);
    auto* notes = new QPlainTextEdit(&window);
    notes->setAccessibleName("Notes");
    layout->addWidget(notes, 1);
    // The button keeps its name: what it is called when clicked is what a
    // guide's step names.
    QObject::connect(button, &QPushButton::clicked, [details] { details->setVisible(!details->isVisible()); });
    QObject::connect(notes, &QPlainTextEdit::textChanged, [notes, textFile] {
        if (textFile.isEmpty())
            return;
        QSaveFile out(textFile);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(notes->toPlainText().toUtf8());
            out.commit();
        }
    });
    window.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
