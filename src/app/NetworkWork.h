#pragma once

// Network work (sign-in waits of up to five minutes, uploads, the
// configuration document) on threads of its own: on two cores, long waits
// on the shared pool held back recording stop and generation.

#include <functional>

class QThreadPool;

namespace quorva {

class AppRuntime;

// The pool of the application's network work (at most four threads). It is
// never waited for when the application ends.
QThreadPool& networkThreadPool();

// Runs `work` on the network pool when `runtime` is the application's own
// (QtAppRuntime); another runtime (a test's) gets it as background work.
void runNetworkWork(AppRuntime& runtime, std::function<void()> work);

} // namespace quorva
