#pragma once

// An owned reference to a GObject (an AT-SPI object, one of its
// interfaces): released when it goes.

#include <glib-object.h>

#include <utility>

namespace quorva {

template <typename T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* object) : object_(object) {}
    ~GRef() { reset(); }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return object_; }
    T* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }
    void reset()
    {
        if (object_)
            g_object_unref(object_);
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

} // namespace quorva
