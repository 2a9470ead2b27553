// A small window for the input tracker's desktop tests: two buttons, a text
// field, a password field and a long list, at fixed places, exposed over
// AT-SPI. It prints "ready" once shown and writes what it receives to stdout.

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("quorva-input-test-window");

    // Unmanaged, so that a window manager on the test display neither moves
    // it nor leaves the toolkit unsure where it is.
    QWidget window(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
    window.setWindowTitle("Input test window");
    window.setGeometry(0, 0, 600, 400);

    auto* save = new QPushButton("Save draft", &window);
    save->setGeometry(20, 20, 160, 40);
    auto* cancel = new QPushButton("Cancel", &window);
    cancel->setGeometry(200, 20, 160, 40);

    auto* name = new QLineEdit(&window);
    name->setAccessibleName("Full name");
    name->setGeometry(20, 80, 300, 30);

    auto* password = new QLineEdit(&window);
    password->setAccessibleName("Secret");
    password->setEchoMode(QLineEdit::Password);
    password->setGeometry(20, 130, 300, 30);

    auto* list = new QListWidget(&window);
    list->setAccessibleName("Items");
    list->setGeometry(20, 180, 300, 200);
    for (int i = 1; i <= 200; ++i)
        list->addItem(QString("Item %1").arg(i));

    QObject::connect(save, &QPushButton::clicked, [] {
        std::printf("clicked Save draft\n");
        std::fflush(stdout);
    });
    QObject::connect(name, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("name %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });

    window.show();
    window.activateWindow();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
