#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quorva {

// Thrown when the work it ends was cancelled by its owner.
class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("The operation was cancelled.") {}
};

// A cancellation flag shared between the owner of some work and the work.
// Sleeps and waits made through it end as soon as it is cancelled.
class CancelToken {
public:
    static std::shared_ptr<CancelToken> make() { return std::make_shared<CancelToken>(); }

    void cancel()
    {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }
    bool isCancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancelledError();
    }
    // Waits at most `duration` of the steady clock; true when cancelled meanwhile.
    template <typename Duration>
    bool waitFor(Duration duration) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, duration, [this] { return cancelled_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool cancelled_ = false;
};

} // namespace quorva
