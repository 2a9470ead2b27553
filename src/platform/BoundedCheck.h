#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace quorva {

// Runs a check that may block (a D-Bus round trip to a service that stopped
// answering) on a worker thread of its own, and waits for its answer only
// until a deadline. At most one run is under way at a time: a caller that
// comes while one is still running waits for that one. A run that outlives
// its caller finishes on its own; it holds only its own copy of the check.
class BoundedCheck {
public:
    explicit BoundedCheck(std::function<bool()> check);

    // The check's answer, or none when it did not answer within `deadlineSeconds`.
    std::optional<bool> ask(double deadlineSeconds) const;

private:
    struct State;
    std::function<bool()> check_;
    std::shared_ptr<State> state_;
};

} // namespace quorva
