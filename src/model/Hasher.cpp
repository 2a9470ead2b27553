#include "model/Hasher.h"

#include <cstring>
#include <random>

namespace quorva {

namespace {

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

std::uint64_t processSeed()
{
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return seed;
}

} // namespace

Hasher::Hasher() : state_(mix(processSeed())) {}

void Hasher::combine(std::uint64_t value)
{
    state_ = mix(state_ ^ (value + 0x9e3779b97f4a7c15ull + (state_ << 6) + (state_ >> 2)));
    ++length_;
}

void Hasher::combine(double value)
{
    if (value == 0.0)
        value = 0.0; // folds -0 into +0
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    combine(bits);
}

void Hasher::combine(std::string_view text)
{
    combine(static_cast<std::uint64_t>(text.size()));
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, text.data() + i, 8);
        combine(chunk);
    }
    std::uint64_t tail = 0;
    for (std::size_t shift = 0; i < text.size(); ++i, shift += 8)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << shift;
    combine(tail);
}

std::int64_t Hasher::finalize() const
{
    return static_cast<std::int64_t>(mix(state_ ^ length_));
}

} // namespace quorva
