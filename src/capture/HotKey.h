#pragma once

#include "capture/Shortcut.h"
#include "capture/ShortcutProblem.h"
#include "platform/HotKeyRegistrar.h"

#include <functional>
#include <optional>
#include <string>

namespace quorva {

class UserDefaults;

// One global shortcut of the application: chooses its shortcut from the
// settings, registers it with the system and runs its action on each press.
// Main thread only.
class HotKey {
public:
    using Action = std::function<void()>;

    static constexpr std::uint32_t recordingID = 1;
    static constexpr std::uint32_t pasteID = 2;

    // Reads the saved shortcut (the standard one instead when the saved one is
    // reserved) and registers it; when the system refuses a saved shortcut
    // the standard one is tried once. Nothing is reported or written back.
    HotKey(HotKeyRegistrar& registrar, UserDefaults& defaults, std::uint32_t id, std::string defaultsKey,
           Shortcut standard, Action action);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // The shortcut stored under `defaultsKey`, or `standard` when nothing
    // readable is stored.
    static Shortcut savedShortcut(const UserDefaults& defaults, std::string_view defaultsKey, const Shortcut& standard);

    // Makes `shortcut` current; none when it is in force (or already was).
    // A refused shortcut leaves the previous one registered and working.
    std::optional<ShortcutProblem> update(const Shortcut& shortcut);
    void registerShortcut();   // when not registered; a refusal leaves it unregistered
    void unregisterShortcut(); // when registered

    const Shortcut& shortcut() const { return shortcut_; }
    bool isRegistered() const { return handle_.has_value(); }
    std::uint32_t id() const { return id_; }
    const std::string& defaultsKey() const { return defaultsKey_; }

private:
    std::optional<HotKeyRegistrar::Handle> registerNow(const Shortcut& shortcut);

    HotKeyRegistrar& registrar_;
    UserDefaults& defaults_;
    Shortcut shortcut_;
    std::optional<HotKeyRegistrar::Handle> handle_;
    Action action_;
    std::uint32_t id_;
    std::string defaultsKey_;
    Shortcut standard_;
};

} // namespace quorva
