#include "app/MainThreadInputTracking.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <optional>
#include <type_traits>

namespace quorva {

namespace {

// Runs `work` on the main thread and waits for it; at once when already there
// (or when there is no application).
template <typename Work>
auto onMainThread(Work&& work) -> decltype(work())
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return work();
    using Result = decltype(work());
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            application,
            [&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            application,
            [&] {
                try {
                    result.emplace(work());
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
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
