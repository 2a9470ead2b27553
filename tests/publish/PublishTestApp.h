#pragma once

// The Qt application of the publishing tests, made once: on the X display
// when there is one, else off-screen.

#include <QApplication>
#include <QDir>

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
    static char name[] = "quorva_publish_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Where a test leaves a screenshot for people to look at.
inline QString screenshotPath(const QString& name)
{
    QDir().mkpath(QUORVA_TEST_OUTPUT);
    return QString(QUORVA_TEST_OUTPUT) + "/" + name;
}

} // namespace quorva::test
