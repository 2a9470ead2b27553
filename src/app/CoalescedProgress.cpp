#include "app/CoalescedProgress.h"

namespace quorva {

void CoalescedProgress::report(const std::string& message, double fraction)
{
    std::lock_guard lock(mutex_);
    if (!waiting_.empty() && waiting_.back().first == message)
        waiting_.back().second = fraction;
    else
        waiting_.emplace_back(message, fraction);
    if (posted_)
        return;
    posted_ = true;
    runtime_.post([self = shared_from_this()] { self->deliver(); });
}

void CoalescedProgress::deliver()
{
    std::vector<std::pair<std::string, double>> reports;
    {
        std::lock_guard lock(mutex_);
        reports.swap(waiting_);
        posted_ = false;
    }
    for (const auto& [message, fraction] : reports)
        apply_(message, fraction);
}

} // namespace quorva
