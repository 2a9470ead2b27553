#pragma once

#include <cstdint>
#include <string_view>

namespace quorva {

// A hasher seeded once per process. Values it gives key in-memory tables and
// caches only and are never stored: they differ from run to run.
class Hasher {
public:
    Hasher();

    void combine(std::uint64_t value);
    void combine(std::int64_t value) { combine(static_cast<std::uint64_t>(value)); }
    void combine(int value) { combine(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
    void combine(bool value) { combine(static_cast<std::uint64_t>(value ? 1 : 0)); }
    // -0 is fed as +0 so that equal numbers hash alike.
    void combine(double value);
    void combine(std::string_view text);
    void combine(const char* text) { combine(std::string_view(text)); }

    std::int64_t finalize() const;

private:
    std::uint64_t state_;
    std::uint64_t length_ = 0;
};

} // namespace quorva
