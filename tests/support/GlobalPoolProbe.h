#pragma once

// Qt's global thread pool as it is on one processor (one thread), and a
// probe that uses it as Qt's own image scaling, conversion and painting do:
// a piece of work handed to the pool that the asking thread waits for. On
// one processor every job of ours left on that pool makes such pieces wait,
// and a job that itself waits for the asking thread never ends.

#include <QSemaphore>
#include <QThreadPool>

#include <chrono>

namespace quorva::test {

// Qt's global pool with one thread for as long as this lives.
class OneThreadGlobalPool {
public:
    OneThreadGlobalPool() : before_(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~OneThreadGlobalPool() { QThreadPool::globalInstance()->setMaxThreadCount(before_); }
    OneThreadGlobalPool(const OneThreadGlobalPool&) = delete;
    OneThreadGlobalPool& operator=(const OneThreadGlobalPool&) = delete;

private:
    int before_;
};

// Hands a piece of work to Qt's global pool at the priority Qt gives its
// own pieces and waits for it, here up to `deadline` (Qt waits for ever):
// false when it did not run in that time. On a thread of the pool itself
// Qt does the work in place, and so does this.
inline bool globalPoolPieceRan(std::chrono::milliseconds deadline = std::chrono::seconds(5))
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread()))
        return true;
    auto ran = std::make_shared<QSemaphore>();
    pool->start([ran] { ran->release(); }, 1);
    return ran->tryAcquire(1, int(deadline.count()));
}

} // namespace quorva::test
