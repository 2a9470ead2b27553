#include "app/PinsWiring.h"

#include "app/AppState.h"
#include "editor/FolderReveal.h"
#include "pins/LocalGuidePinRepository.h"
#include "pins/PinStore.h"
#include "pins/PinnedGuidesView.h"

namespace quorva {

QWidget* makePinsWindow(AppState& app)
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
    host.revealFile = [](const std::filesystem::path& file) { FolderReveal::desktop().reveal(file); };
    host.pinsFile = LocalGuidePinRepository::defaultFolder() / "pins.json";
    auto* view = new PinnedGuidesView(app.pinStore(), std::move(host));
    QObject::connect(&app, &AppState::changed, view, [view](AppState::Field field) {
        if (field == AppState::Field::sessions || field == AppState::Field::phase)
            view->refresh();
    });
    return view;
}

} // namespace quorva
