#include "document/RenderThread.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <exception>

namespace quorva {

bool onRenderThread()
{
    const QThreadPool* pool = QThreadPool::globalInstance();
    return pool && pool->contains(QThread::currentThread());
}

void runOnRenderThread(const std::function<void()>& work)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool || pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    QSemaphore finished;
    std::exception_ptr error;
    const bool started = pool->tryStart([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        finished.release();
    });
    if (!started) {
        // Every pool thread is busy: waiting for one could take long, so the
        // work runs here (Qt then shares large fills with the pool as usual).
        work();
        return;
    }
    finished.acquire();
    if (error)
        std::rethrow_exception(error);
}

} // namespace quorva
