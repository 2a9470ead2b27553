#include "app/X11HotKeyService.h"

#include "capture/HotKey.h"
#include "model/UserDefaults.h"
#include "platform/X11HotKeyRegistrar.h"

namespace quorva {

namespace {

class HotKeyAdapter final : public GlobalHotKey {
public:
    HotKeyAdapter(HotKeyRegistrar& registrar, UserDefaults& defaults, std::uint32_t id, const std::string& key,
                  const Shortcut& standard, std::function<void()> action)
        : key_(registrar, defaults, id, key, standard, std::move(action))
    {
    }
    Shortcut shortcut() const override { return key_.shortcut(); }
    bool isRegistered() const override { return key_.isRegistered(); }
    bool registerNow() override
    {
        key_.registerShortcut();
        return key_.isRegistered();
    }
    void unregister() override { key_.unregisterShortcut(); }
    std::optional<ShortcutProblem> update(const Shortcut& c) override { return key_.update(c); }

private:
    HotKey key_;
};

class X11HotKeys final : public HotKeyService {
public:
    explicit X11HotKeys(UserDefaults& defaults) : defaults_(defaults) {}
    std::unique_ptr<GlobalHotKey> make(std::uint32_t id, const std::string& key, const Shortcut& standard,
                                       std::function<void()> action) override
    {
        return std::make_unique<HotKeyAdapter>(registrar_, defaults_, id, key, standard, std::move(action));
    }

private:
    UserDefaults& defaults_;
    X11HotKeyRegistrar registrar_;
};

} // namespace

std::unique_ptr<HotKeyService> makeX11HotKeyService(UserDefaults& defaults)
{
    return std::make_unique<X11HotKeys>(defaults);
}

} // namespace quorva
