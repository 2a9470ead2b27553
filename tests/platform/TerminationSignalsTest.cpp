#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace quorva {
namespace {

// Each case runs in a child process of its own: the handlers are process-wide.

[[noreturn]] void quitBySignalThenLeaveTheLoop()
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    quitEventLoopOnTerminationSignals();
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    bool timedOut = false;
    QTimer::singleShot(10000, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    // What main does after the loop (saving a recording) gets here.
    std::exit(timedOut ? 3 : 0);
}

[[noreturn]] void signalTwice()
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    quitEventLoopOnTerminationSignals();
    std::raise(SIGINT);  // noted: the loop would quit
    std::raise(SIGTERM); // while quitting: the default action
    std::exit(0);
}

TEST(TerminationSignalsDeathTest, SignalEndsTheEventLoopSoTheQuitPathRuns)
{
    EXPECT_EXIT(quitBySignalThenLeaveTheLoop(), ::testing::ExitedWithCode(0), "");
}

TEST(TerminationSignalsDeathTest, SecondSignalEndsTheProcessAsUsual)
{
    EXPECT_EXIT(signalTwice(), ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace quorva
