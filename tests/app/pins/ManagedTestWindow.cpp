// An ordinary application window for the pin desktop tests: managed by the
// window manager (so it can be brought to the front), titled by its first
// argument. It prints "ready" once shown.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("Managed test window");
    QWidget window;
    window.setWindowTitle(title);
    window.resize(420, 260);
    auto* button = new QPushButton("Send", &window);
    button->setGeometry(20, 20, 160, 40);
    window.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
