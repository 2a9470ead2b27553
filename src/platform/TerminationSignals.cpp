#include "platform/TerminationSignals.h"

#include "model/Logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorva {
namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t quitting = 0;

void onSignal(int number)
{
    if (quitting) {
        // Asked twice: do what the signal would have done.
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    quitting = 1;
    const char byte = char(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void quitEventLoopOnTerminationSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        Logger("App").error("can't watch for termination signals: quitting by signal won't save a recording");
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            Logger("App").notice("quitting on signal {}", int(byte));
        // Not quit(): that asks every window to close first, and a window
        // that refuses (an export sheet at work) would keep the application
        // running. Every event loop ends, nested ones too.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace quorva
