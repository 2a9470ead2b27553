#pragma once

// The Qt application of the recording controls' tests: a QApplication when
// widgets are linked in, else a QCoreApplication; made once, never destroyed.

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <thread>
#ifdef QT_WIDGETS_LIB
#include <QtWidgets/QApplication>
#endif

namespace quorva::test {

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "quorva_capture_tests";
    static char* argv[] = {name, nullptr};
#ifdef QT_WIDGETS_LIB
    new QApplication(argc, argv);
#else
    new QCoreApplication(argc, argv);
#endif
}

#ifdef QT_WIDGETS_LIB
// False when another test of this process made a non-widget application first.
inline bool ensureWidgetApplication()
{
    ensureApplication();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
#endif

// Runs queued work until `done` holds; gives up after about ten seconds.
template <class F>
bool processEventsUntil(F done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace quorva::test
