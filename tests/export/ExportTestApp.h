#pragma once

// The Qt application of the export tests, made once and never destroyed: on
// the X display when there is one (the desktop tests need the real
// clipboard and windows), else off-screen.

#include <QApplication>

#include <cstdlib>

namespace quorva::test {

inline bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", hasDisplay() ? "xcb" : "offscreen", 1);
    static int argc = 1;
    static char name[] = "quorva_export_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace quorva::test
