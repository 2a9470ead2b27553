#pragma once

// The Qt application of the export tests, made once and never destroyed: on
// the X display when there is one (the desktop tests need the real
// clipboard and windows), else off-screen.

#include <QApplication>
#include <QDir>

#include <cstdlib>

namespace quorva::test {

inline bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Where a test leaves a screenshot for people to look at (made when missing).
inline QString screenshotPath(const QString& name)
{
    QDir().mkpath(QUORVA_TEST_OUTPUT);
    return QString(QUORVA_TEST_OUTPUT) + "/" + name;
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
