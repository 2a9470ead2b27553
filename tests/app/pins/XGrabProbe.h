#pragma once

// Another X client on the test display, kept apart from the test's headers.

namespace quorva::test {

// Whether another client can take the pointer and the keyboard now (it
// lets go again at once).
bool anotherClientCanGrab();

// Another client that holds the pointer until released.
class PointerHolder {
public:
    PointerHolder();
    ~PointerHolder();
    bool holds() const { return holds_; }
    void release();

private:
    void* display_ = nullptr;
    bool holds_ = false;
};

} // namespace quorva::test
