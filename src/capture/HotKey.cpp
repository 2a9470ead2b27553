#include "capture/HotKey.h"

#include "model/UserDefaults.h"

namespace quorva {

HotKey::HotKey(HotKeyRegistrar& registrar, UserDefaults& defaults, std::uint32_t id, std::string defaultsKey,
               Shortcut standard, Action action)
    : registrar_(registrar), defaults_(defaults), action_(std::move(action)), id_(id),
      defaultsKey_(std::move(defaultsKey)), standard_(std::move(standard))
{
    const Shortcut saved = savedShortcut(defaults_, defaultsKey_, standard_);
    shortcut_ = saved.reservedReason() ? standard_ : saved;
    handle_ = registerNow(shortcut_);
    if (!handle_ && shortcut_ != standard_) {
        shortcut_ = standard_;
        handle_ = registerNow(shortcut_);
    }
}

HotKey::~HotKey()
{
    unregisterShortcut();
}

Shortcut HotKey::savedShortcut(const UserDefaults& defaults, std::string_view defaultsKey, const Shortcut& standard)
{
    if (auto data = defaults.data(defaultsKey)) {
        if (auto shortcut = Shortcut::fromJson(*data))
            return *shortcut;
    }
    return standard;
}

std::optional<ShortcutProblem> HotKey::update(const Shortcut& shortcut)
{
    if (shortcut == shortcut_)
        return std::nullopt;
    if ((shortcut.carbonModifiers & Shortcut::commandKeys) == 0)
        return ShortcutProblem::needsModifier();
    if (auto reason = shortcut.reservedReason())
        return ShortcutProblem::reserved(*reason);
    if (registrar_.isUsedBySystem(shortcut.keyCode, shortcut.carbonModifiers, shortcut.keyLabel))
        return ShortcutProblem::usedByMacOS();

    const bool wasRegistered = handle_.has_value();
    unregisterShortcut();
    auto handle = registerNow(shortcut);
    if (!handle) {
        // Only a shortcut that was working is brought back: an unregistered
        // hot key (say, the paste key while nothing is armed) stays off.
        if (wasRegistered)
            handle_ = registerNow(shortcut_);
        return ShortcutProblem::usedByAnotherApp();
    }
    handle_ = handle;
    shortcut_ = shortcut;
    defaults_.setData(defaultsKey_, shortcut_.toJson());
    return std::nullopt;
}

void HotKey::registerShortcut()
{
    if (!handle_)
        handle_ = registerNow(shortcut_);
}

void HotKey::unregisterShortcut()
{
    if (handle_) {
        registrar_.unregisterHotKey(*handle_);
        handle_.reset();
    }
}

std::optional<HotKeyRegistrar::Handle> HotKey::registerNow(const Shortcut& shortcut)
{
    return registrar_.registerHotKey(shortcut.keyCode, shortcut.carbonModifiers, [this] {
        if (action_)
            action_();
    });
}

} // namespace quorva
