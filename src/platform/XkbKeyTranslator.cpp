#include "platform/XkbKeyTranslator.h"

#include "platform/KeyCodeTable.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace quorva {
namespace {

constexpr std::uint32_t kShiftMask = 1u << 0;
constexpr std::uint32_t kLockMask = 1u << 1;
constexpr std::uint32_t kMod1Mask = 1u << 3;
constexpr std::uint32_t kMod2Mask = 1u << 4; // Num Lock

struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// Control characters (Escape, Backspace, Return...) are never typed text.
std::string withoutControlCharacters(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

} // namespace

XkbKeyTranslator::XkbKeyTranslator(xkb_context* context, xkb_keymap* keymap) : context_(context), keymap_(keymap) {}

XkbKeyTranslator::~XkbKeyTranslator()
{
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::unique_ptr<XkbKeyTranslator> XkbKeyTranslator::fromLayout(const std::string& layout, const std::string& variant)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    xkb_rule_names names{};
    names.layout = layout.c_str();
    names.variant = variant.empty() ? nullptr : variant.c_str();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeyTranslator>(new XkbKeyTranslator(context, keymap));
}

std::unique_ptr<XkbKeyTranslator> XkbKeyTranslator::fromX11(xcb_connection_t* connection)
{
    if (!connection)
        return nullptr;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0)
        return nullptr;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeyTranslator>(new XkbKeyTranslator(context, keymap));
}

std::string XkbKeyTranslator::utf8(std::uint32_t xKeycode, std::uint32_t mods, std::uint32_t group) const
{
    std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap_));
    if (!state)
        return {};
    const std::uint32_t locked = mods & (kLockMask | kMod2Mask);
    xkb_state_update_mask(state.get(), mods & ~locked, 0, locked, 0, 0, group);
    char buffer[64] = {};
    const int length = xkb_state_key_get_utf8(state.get(), xKeycode, buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return {};
    return withoutControlCharacters(std::string(buffer, static_cast<std::size_t>(length)));
}

bool XkbKeyTranslator::isModifierKey(std::uint32_t xKeycode) const
{
    const xkb_keysym_t sym = firstSym(xKeycode);
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Last_Group_Lock)
        || sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock || sym == XKB_KEY_Scroll_Lock;
}

xkb_keysym_t XkbKeyTranslator::firstSym(std::uint32_t xKeycode) const
{
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_, xKeycode, 0, 0, &syms) <= 0 || !syms)
        return XKB_KEY_NoSymbol;
    return syms[0];
}

std::optional<KeyPress> XkbKeyTranslator::translate(std::uint32_t xKeycode, std::uint32_t xState) const
{
    if (isModifierKey(xKeycode))
        return std::nullopt;
    KeyPress press;
    press.keyCode = keycodes::storedKeyCodeForX(xKeycode).value_or(-1);
    press.modifiers = keycodes::carbonModifiersFromX(xState);
    const std::uint32_t group = (xState >> 13) & 0x3;
    const std::uint32_t mods = xState & 0xff;
    press.characters = utf8(xKeycode, mods, group);
    press.charactersIgnoringModifiers = utf8(xKeycode, mods & (kShiftMask | kLockMask | kMod2Mask), group);
    if (mods & kMod1Mask)
        press.optionAltersCharacters = press.characters != utf8(xKeycode, mods & ~kMod1Mask, group);
    return press;
}

} // namespace quorva
