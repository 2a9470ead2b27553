// A small window with a tab bar for the page inspector's desktop test: the
// "Advanced" tab selected, an "Apply" button at a fixed place, exposed over
// AT-SPI. It prints "ready" once shown.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("quorva-tabs-test-window");

    // Unmanaged, so that a window manager on the test display does not move it.
    QWidget window(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
    window.setWindowTitle("Tabs test window");
    window.setGeometry(0, 0, 500, 300);

    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(10, 10, 480, 200);
    for (const char* name : {"General", "Advanced", "Privacy"})
        tabs->addTab(new QLabel(QString("%1 settings").arg(name)), name);
    tabs->setCurrentIndex(1);

    auto* apply = new QPushButton("Apply", &window);
    apply->setGeometry(20, 230, 120, 40);

    window.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
