#pragma once

// Driving widgets on the test display: a widget application on X, waiting
// with the event loop running, and clicks made with xdotool.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "support/Xdotool.h"

#include <functional>

namespace quorva::test {

inline QApplication* desktopApplication()
{
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "quorva_export_desktop_tests";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "xcb");
        return new QApplication(argc, argv);
    }();
    return app;
}

inline bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Clicks the middle of a widget with xdotool, as a person would.
inline void click(QWidget* widget)
{
    // Let layouts settle and reach the X server first.
    waitFor([] { return false; }, 250);
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    ASSERT_TRUE(runXdotoolServingEvents(
        {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    QApplication::processEvents();
}

} // namespace quorva::test
