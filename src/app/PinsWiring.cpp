#include "app/PinsWiring.h"

#include "app/AppRuntime.h"
#include "app/AppState.h"
#include "editor/FolderReveal.h"
#include "pins/LocalGuidePinRepository.h"
#include "pins/PinCoordinator.h"
#include "pins/PinStore.h"
#include "pins/PinnedGuidesView.h"

#include <QPointer>

namespace quorva {

QWidget* makePinsWindow(AppState& app, FolderReveal reveal)
{
    PinnedGuidesHost host;
    host.guideTitle = [&app](const Uuid& id) -> std::optional<std::optional<std::string>> {
        for (const auto& session : app.sessions())
            if (session.id == id)
                return session.guideTitle;
        return std::nullopt;
    };
    host.canStartPinning = [&app] { return app.phase().is(RecordingPhase::Kind::idle); };
    host.startPinning = [&app] { app.startPinning(); };
    host.openGuide = [&app](const Uuid& id) { app.openGuide(id); };
    // No file manager answering: a message over the window gives the file's path.
    auto window = std::make_shared<QPointer<QWidget>>();
    host.revealFile = [window, reveal](const std::filesystem::path& file) { reveal.reveal(file, *window); };
    host.pinsFile = LocalGuidePinRepository::defaultFolder() / "pins.json";
    auto* view = new PinnedGuidesView(app.pinStore(), std::move(host));
    *window = view;
    QObject::connect(&app, &AppState::changed, view, [view](AppState::Field field) {
        if (field == AppState::Field::sessions || field == AppState::Field::phase)
            view->refresh();
    });
    return view;
}

PinFlowEnvironment makePinFlowEnvironment(AppState& app, AppRuntime& runtime,
                                          std::function<void(const std::string&, const std::string&)> toast,
                                          const std::function<void(PinFlowEnvironment&)>& desktop)
{
    PinFlowEnvironment env;
    QPointer<AppState> state(&app);
    env.alert = [state](std::string title, std::string message) {
        if (state)
            state->setAlert(AppAlert::make(std::move(title), std::move(message)));
    };
    env.toast = [toast](std::string title, std::string icon) {
        if (toast)
            toast(title, icon);
    };
    env.sessions = [state] { return state ? state->sessions() : std::vector<SessionSummary>{}; };
    env.store = [state]() -> PinStore* { return state ? &state->pinStore() : nullptr; };
    env.toMain = [&runtime](std::function<void()> action) { runtime.post(std::move(action)); };
    env.background = [&runtime](std::function<void()> work) { runtime.background(std::move(work)); };
    env.now = [&runtime] { return runtime.now(); };
    if (desktop)
        desktop(env);
    return env;
}

} // namespace quorva
