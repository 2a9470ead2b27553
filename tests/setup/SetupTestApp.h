#pragma once

#include <QApplication>

#include <cstdlib>

namespace quorva::test {

// One QApplication for the folder's tests: on the test display when there is
// one (the desktop tests need it), else offscreen.
inline void ensureWidgetsApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen");
    static int argc = 1;
    static char name[] = "quorva_setup_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setApplicationVersion("1.5");
}

} // namespace quorva::test
