#include "polish/PolishTask.h"
#include "model/WorkPool.h"

#include <QMetaObject>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quorva {

// State shared by the task object and its worker; outlives either. `owner`
// is cleared (under `mutex`) when the task object goes, so the worker never
// posts to a destroyed object.
struct PolishTask::Shared {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable_any delivered;
    PolishTask* owner = nullptr;
    std::uint64_t posted = 0;
    std::uint64_t applied = 0;

    // Queues `call` on the owner's thread; false when the owner is gone.
    template <class F>
    bool post(F&& call)
    {
        std::lock_guard guard(mutex);
        if (!owner)
            return false;
        return QMetaObject::invokeMethod(owner, std::forward<F>(call), Qt::QueuedConnection);
    }
};

PolishTask::PolishTask(std::shared_ptr<LanguageModelEngine> engine, QThreadPool* pool, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), pool_(pool ? pool : &workPool())
{
}

PolishTask::~PolishTask()
{
    if (shared_) {
        shared_->stop.request_stop();
        std::lock_guard guard(shared_->mutex);
        shared_->owner = nullptr;
    }
}

void PolishTask::cancel()
{
    if (running_ && shared_)
        shared_->stop.request_stop();
}

bool PolishTask::start(StepPolisher::Request request, std::filesystem::path modelFolder)
{
    if (running_)
        return false;
    running_ = true;
    if (shared_) {
        std::lock_guard guard(shared_->mutex);
        shared_->owner = nullptr;
    }
    shared_ = std::make_shared<Shared>();
    shared_->owner = this;
    auto shared = shared_;
    auto engine = engine_;

    pool_->start([shared, engine, request = std::move(request), modelFolder = std::move(modelFolder)] {
        const std::stop_token stop = shared->stop.get_token();

        // Hands one event to the owner's thread and waits until it has been
        // applied there; a cancellation ends the wait and the run.
        auto onEvent = [&](const StepPolisher::Event& event) {
            std::uint64_t ticket = 0;
            {
                std::lock_guard guard(shared->mutex);
                ticket = ++shared->posted;
            }
            const bool queued = shared->post([shared, event, ticket] {
                PolishTask* owner = nullptr;
                {
                    std::lock_guard guard(shared->mutex);
                    owner = shared->owner;
                }
                if (owner && !shared->stop.stop_requested())
                    emit owner->eventReady(event);
                std::lock_guard guard(shared->mutex);
                shared->applied = ticket;
                shared->delivered.notify_all();
            });
            if (!queued)
                throw PolishCancelledError();
            std::unique_lock lock(shared->mutex);
            shared->delivered.wait(lock, stop, [&] { return shared->applied >= ticket; });
            if (stop.stop_requested())
                throw PolishCancelledError();
        };

        Result result = Result::completed;
        QString error;
        try {
            StepPolisher::polish(request, modelFolder, *engine, onEvent, stop);
        } catch (const PolishCancelledError&) {
            result = Result::cancelled;
        } catch (const std::exception& e) {
            result = Result::failed;
            error = QString::fromUtf8(e.what());
        } catch (...) {
            result = Result::failed;
            error = QStringLiteral("Unknown error");
        }

        shared->post([shared, result, error] {
            PolishTask* owner = nullptr;
            {
                std::lock_guard guard(shared->mutex);
                owner = shared->owner;
            }
            if (!owner)
                return;
            owner->running_ = false;
            emit owner->finished(result, error);
        });
    });
    return true;
}

} // namespace quorva
