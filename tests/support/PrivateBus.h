// Private D-Bus session buses for tests. Every bus a test starts uses one of
// the configurations in tests/support/dbus/, whose service folders hold only
// what the tests provide: nothing installed on the machine (a file manager, a
// keyring, a notification daemon, portals) is ever started to answer a test,
// so a test that needs one of them starts its own stand-in.
#pragma once

#include <string>

#include <sys/types.h>

namespace quorva::test {

// A bus that activates nothing: whatever answers on it, the test started.
std::string bareBusConfig();
// A test desktop's session bus, as the test script starts them: it activates
// only dconf (GTK applications' settings, kept in XDG_CONFIG_HOME). Whoever
// starts it starts the accessibility bus launcher beside it.
std::string desktopBusConfig();

// A bus daemon of the test's own, started with `config`; it ends when this
// object goes.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& config = bareBusConfig());
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when no bus daemon could start (dbus-daemon is not installed).
    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

} // namespace quorva::test
