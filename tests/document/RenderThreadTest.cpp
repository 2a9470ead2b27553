#include "document/RenderThread.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorva {
namespace {

TEST(RenderThreadTest, WorkRunsOnAPoolThreadAndReturnsItsErrors)
{
    ASSERT_FALSE(onRenderThread());
    QThread* worker = nullptr;
    bool inside = false;
    runOnRenderThread([&] {
        worker = QThread::currentThread();
        inside = onRenderThread();
        // Already on a pool thread: nested work runs right here.
        QThread* nested = nullptr;
        runOnRenderThread([&] { nested = QThread::currentThread(); });
        EXPECT_EQ(nested, worker);
    });
    EXPECT_TRUE(inside);
    EXPECT_NE(worker, QThread::currentThread());

    EXPECT_THROW(runOnRenderThread([] { throw std::runtime_error("broken picture"); }), std::runtime_error);
}

// Every pool thread busy (as during an export): the work runs at once on the
// caller's thread instead of waiting behind the others.
TEST(RenderThreadTest, ABusyPoolDoesNotHoldTheWorkUp)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore release;
    QSemaphore started;
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            started.release();
            release.acquire();
        });
    ASSERT_TRUE(started.tryAcquire(threads, 10000));
    QThread* ranOn = nullptr;
    runOnRenderThread([&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, QThread::currentThread());
    release.release(threads);
    pool->waitForDone();
}

} // namespace
} // namespace quorva
