#include "model/WorkPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace quorva {

QThreadPool& workPool()
{
    // Made once and never destroyed: a pool's destructor waits for every job,
    // and a process that ends must not wait for a long one (see
    // waitForWorkPool). Its jobs mostly wait (for files, the display, other
    // threads), so it has threads enough for several at once even on one
    // processor.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName("quorva-work");
        p->setMaxThreadCount(std::max(6, QThread::idealThreadCount()));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

void runOnWorkPool(std::function<void()> job)
{
    workPool().start(std::move(job));
}

bool onWorkPool()
{
    return workPool().contains(QThread::currentThread());
}

bool waitForWorkPool(int milliseconds)
{
    return workPool().waitForDone(milliseconds);
}

} // namespace quorva
