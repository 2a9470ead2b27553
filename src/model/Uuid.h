#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// A 128-bit identifier. Written as the 36-character hyphenated form in upper
// case; read in either case.
class Uuid {
public:
    Uuid() = default; // the nil identifier
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid random();
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const; // upper case, hyphenated
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace quorva

template <>
struct std::hash<quorva::Uuid> {
    std::size_t operator()(const quorva::Uuid& id) const noexcept;
};
