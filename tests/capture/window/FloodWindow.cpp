// A second application that floods the accessibility bus: twenty check boxes
// change state every millisecond, each change an AT-SPI event to every
// listener. It shows at the right of the screen without taking the focus, and
// prints "ready" once shown.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("quorva-flood-window");

    QWidget window(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
    window.setWindowTitle("Flood window");
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(700, 0, 600, 400);

    auto* field = new QLineEdit(&window);
    field->setAccessibleName("Notes");
    field->setGeometry(20, 20, 300, 30);
    field->setFocusPolicy(Qt::NoFocus);

    std::vector<QCheckBox*> boxes;
    for (int i = 0; i < 20; ++i) {
        auto* box = new QCheckBox(QString("Option %1").arg(i + 1), &window);
        box->setGeometry(20 + (i % 4) * 140, 80 + (i / 4) * 40, 130, 30);
        box->setFocusPolicy(Qt::NoFocus);
        boxes.push_back(box);
    }
    QTimer flood;
    flood.setInterval(1);
    QObject::connect(&flood, &QTimer::timeout, [&boxes] {
        for (QCheckBox* box : boxes)
            box->setChecked(!box->isChecked());
    });

    window.show();
    flood.start();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
