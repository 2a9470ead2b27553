#pragma once

// Carries one generation's progress reports from the pipeline's thread to
// the main thread without flooding it: while a delivery waits in the main
// thread's queue, a later report with the same message only moves the
// waiting report's fraction on, and one with a new message waits behind it
// in the same delivery. So at most one call waits at a time, every stage's
// message still arrives in order, the newest fraction wins, and the
// pipeline never waits for the main thread.

#include "app/AppRuntime.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorva {

class CoalescedProgress : public std::enable_shared_from_this<CoalescedProgress> {
public:
    // `apply` runs on the main thread, once per report delivered.
    using Apply = std::function<void(const std::string& message, double fraction)>;

    static std::shared_ptr<CoalescedProgress> make(AppRuntime& runtime, Apply apply)
    {
        return std::shared_ptr<CoalescedProgress>(new CoalescedProgress(runtime, std::move(apply)));
    }

    // From any thread; returns at once.
    void report(const std::string& message, double fraction);

private:
    CoalescedProgress(AppRuntime& runtime, Apply apply) : runtime_(runtime), apply_(std::move(apply)) {}
    void deliver();

    AppRuntime& runtime_;
    Apply apply_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, double>> waiting_;
    bool posted_ = false;
};

} // namespace quorva
