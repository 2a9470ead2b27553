#include "platform/KeyCodeTable.h"

#include "platform/InputEvents.h"

#include <utility>

namespace quorva::keycodes {
namespace {

constexpr std::uint32_t kEvdevOffset = 8;

// evdev key code (linux/input-event-codes.h) -> stored virtual key code.
constexpr std::pair<std::uint32_t, std::int64_t> kTable[] = {
    {1, 53},    // Esc
    {2, 18},    {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},  {8, 26},   {9, 28},  {10, 25}, {11, 29}, // 1..0
    {12, 27},   // minus
    {13, 24},   // equal
    {14, 51},   // Backspace -> Delete
    {15, 48},   // Tab
    {16, 12},   {17, 13},  {18, 14},  {19, 15},  {20, 17},  {21, 16}, {22, 32},  {23, 34},  {24, 31}, {25, 35}, // Q..P
    {26, 33},   // [
    {27, 30},   // ]
    {28, 36},   // Enter -> Return
    {29, 59},   // left Control
    {30, 0},    {31, 1},   {32, 2},   {33, 3},   {34, 5},   {35, 4},  {36, 38},  {37, 40},  {38, 37}, // A..L
    {39, 41},   // ;
    {40, 39},   // '
    {41, 50},   // `
    {42, 56},   // left Shift
    {43, 42},   // backslash
    {44, 6},    {45, 7},   {46, 8},   {47, 9},   {48, 11},  {49, 45}, {50, 46},  // Z..M
    {51, 43},   // ,
    {52, 47},   // .
    {53, 44},   // /
    {54, 60},   // right Shift
    {55, 67},   // keypad *
    {56, 58},   // left Alt -> Option
    {57, 49},   // Space
    {58, 57},   // Caps Lock
    {59, 122},  {60, 120}, {61, 99},  {62, 118}, {63, 96},  {64, 97}, {65, 98},  {66, 100}, {67, 101}, {68, 109}, // F1..F10
    {71, 89},   {72, 91},  {73, 92},  // keypad 7 8 9
    {74, 78},   // keypad -
    {75, 86},   {76, 87},  {77, 88},  // keypad 4 5 6
    {78, 69},   // keypad +
    {79, 83},   {80, 84},  {81, 85},  {82, 82}, // keypad 1 2 3 0
    {83, 65},   // keypad .
    {86, 10},   // the ISO key left of Z
    {87, 103},  {88, 111}, // F11 F12
    {96, 76},   // keypad Enter
    {97, 62},   // right Control
    {98, 75},   // keypad /
    {100, 61},  // right Alt -> right Option
    {102, 115}, // Home
    {103, 126}, // Up
    {104, 116}, // Page Up
    {105, 123}, // Left
    {106, 124}, // Right
    {107, 119}, // End
    {108, 125}, // Down
    {109, 121}, // Page Down
    {110, 114}, // Insert -> Help
    {111, 117}, // Delete -> Forward Delete
    {113, 74},  // Mute
    {114, 73},  // Volume Down
    {115, 72},  // Volume Up
    {117, 81},  // keypad =
    {125, 55},  // left Super -> Command
    {126, 54},  // right Super -> right Command
    {183, 105}, {184, 107}, {185, 113}, {186, 106}, {187, 64}, {188, 79}, {189, 80}, {190, 90}, // F13..F20
};

constexpr std::uint32_t kXShift = 1u << 0;
constexpr std::uint32_t kXControl = 1u << 2;
constexpr std::uint32_t kXMod1 = 1u << 3;
constexpr std::uint32_t kXMod4 = 1u << 6;

} // namespace

std::optional<std::int64_t> storedKeyCodeForX(std::uint32_t xKeycode)
{
    if (xKeycode < kEvdevOffset)
        return std::nullopt;
    const std::uint32_t evdev = xKeycode - kEvdevOffset;
    for (const auto& [code, stored] : kTable) {
        if (code == evdev)
            return stored;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> xKeycodeForStored(std::int64_t storedKeyCode)
{
    for (const auto& [code, stored] : kTable) {
        if (stored == storedKeyCode)
            return code + kEvdevOffset;
    }
    return std::nullopt;
}

std::uint32_t carbonModifiersFromX(std::uint32_t xState)
{
    std::uint32_t bits = 0;
    if (xState & kXShift)
        bits |= carbon::shift;
    if (xState & kXControl)
        bits |= carbon::control;
    if (xState & kXMod1)
        bits |= carbon::option;
    if (xState & kXMod4)
        bits |= carbon::command;
    return bits;
}

std::uint32_t xStateFromCarbonModifiers(std::uint32_t carbonModifiers)
{
    std::uint32_t state = 0;
    if (carbonModifiers & carbon::shift)
        state |= kXShift;
    if (carbonModifiers & carbon::control)
        state |= kXControl;
    if (carbonModifiers & carbon::option)
        state |= kXMod1;
    if (carbonModifiers & carbon::command)
        state |= kXMod4;
    return state;
}

} // namespace quorva::keycodes
