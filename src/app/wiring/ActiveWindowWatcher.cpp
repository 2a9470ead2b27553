// Follows the application in front: each window the desktop makes active
// names its process, and the process the application.

#include "app/wiring/LinuxServices.h"

#include "platform/X11ActivationObserver.h"
#include "platform/X11Windows.h"

#include <unistd.h>

namespace quorva {

std::unique_ptr<QObject> makeActiveApplicationWatcher(std::function<void(std::optional<std::string>)> onChange)
{
    struct State {
        X11Windows windows;
        std::optional<std::string> last;
        bool reported = false;
    };
    auto state = std::make_shared<State>();
    auto report = [state, onChange = std::move(onChange)](std::optional<std::int64_t> process) {
        // Our own windows coming forward never count as another application.
        if (!process || *process == std::int64_t(::getpid()))
            return;
        auto application = state->windows.application(*process).bundleID;
        if (state->reported && application == state->last)
            return;
        state->reported = true;
        state->last = application;
        onChange(std::move(application));
    };
    return std::make_unique<X11ActivationObserver>(std::move(report), true);
}

} // namespace quorva
