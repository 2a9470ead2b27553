#pragma once

#include <cstdint>
#include <optional>

namespace quorva::keycodes {

// Stored key codes are the positional virtual key codes the recordings keep
// (A = 0, R = 15, Return = 36, Left = 123). X key codes are evdev codes + 8 on
// every current server (Xorg with evdev or libinput, Xvfb, Xwayland), so one
// table from evdev positions to stored codes serves both directions.
std::optional<std::int64_t> storedKeyCodeForX(std::uint32_t xKeycode);
std::optional<std::uint32_t> xKeycodeForStored(std::int64_t storedKeyCode);

// X core modifier state (Shift 1, Control 4, Mod1 = Alt 8, Mod4 = Super 64)
// to the stored modifier bits, and back (Super stands for Command, Alt for
// Option).
std::uint32_t carbonModifiersFromX(std::uint32_t xState);
std::uint32_t xStateFromCarbonModifiers(std::uint32_t carbonModifiers);

} // namespace quorva::keycodes
