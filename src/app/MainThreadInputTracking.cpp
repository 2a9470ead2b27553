#include "app/MainThreadInputTracking.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace quorva {

namespace {

// Runs `work` on the main thread and waits for it; at once when already there
// (or when there is no application). While the application ends (a quit
// during a stop) the main thread no longer runs queued calls: the work then
// runs here instead of waiting forever. Either side claims the call first, so
// it runs exactly once.
template <typename Work>
auto onMainThread(Work&& work) -> decltype(work())
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return work();
    using Result = decltype(work());
    struct Call {
        std::mutex mutex;
        std::condition_variable finished;
        bool claimed = false;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    auto run = [&] {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    };
    auto claim = [call] {
        std::lock_guard lock(call->mutex);
        if (call->claimed)
            return false;
        call->claimed = true;
        return true;
    };
    QMetaObject::invokeMethod(
        application,
        [call, claim, &run] {
            if (!claim())
                return; // the waiting side ran it; `run` may be gone
            run();
            std::lock_guard lock(call->mutex);
            call->done = true;
            call->finished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    while (!call->done) {
        if (call->finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return call->done; }))
            break;
        if (!QCoreApplication::closingDown() && QCoreApplication::instance())
            continue;
        if (call->claimed)
            continue; // the main thread is running it
        call->claimed = true;
        lock.unlock();
        run();
        lock.lock();
        call->done = true;
    }
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

} // namespace

MainThreadInputTracking::MainThreadInputTracking(std::unique_ptr<InputTracking> inner) : inner_(std::move(inner)) {}

MainThreadInputTracking::~MainThreadInputTracking()
{
    if (inner_)
        onMainThread([this] { inner_.reset(); });
}

void MainThreadInputTracking::start()
{
    onMainThread([this] { inner_->start(); });
}

std::vector<TimelineEvent> MainThreadInputTracking::stop()
{
    return onMainThread([this] { return inner_->stop(); });
}

bool MainThreadInputTracking::capturesKeyboard() const
{
    return onMainThread([this] { return inner_->capturesKeyboard(); });
}

std::vector<TimelineEvent> MainThreadInputTracking::eventsSoFar()
{
    return onMainThread([this] { return inner_->eventsSoFar(); });
}

void MainThreadInputTracking::setPressListener(std::function<void(double time)> listener)
{
    onMainThread([this, &listener] { inner_->setPressListener(std::move(listener)); });
}

std::vector<TypingToConfirm> MainThreadInputTracking::typingToConfirm()
{
    return onMainThread([this] { return inner_->typingToConfirm(); });
}

InputTrackerFactory MainThreadInputTracking::wrap(InputTrackerFactory factory)
{
    return [factory = std::move(factory)](const InputTrackingOptions& options) -> std::unique_ptr<InputTracking> {
        auto inner = onMainThread([&] { return factory(options); });
        if (!inner)
            return nullptr;
        return std::make_unique<MainThreadInputTracking>(std::move(inner));
    };
}

} // namespace quorva
