#include "app/LibraryWiring.h"

#include "app/AppState.h"
#include "app/ModelServices.h"
#include "model/UserDefaults.h"
#include "pins/PinStore.h"
#include "publish/GuidePublisher.h"

#include <algorithm>

namespace quorva {

const std::vector<SessionSummary>& AppLibraryHost::sessions() const { return app_.sessions(); }
const std::set<Uuid>& AppLibraryHost::checkedIDs() const { return app_.checkedIDs(); }
void AppLibraryHost::setCheckedIDs(std::set<Uuid> ids) { app_.setCheckedIDs(std::move(ids)); }
GuideStatus AppLibraryHost::guideStatus(const Uuid& id) const { return app_.guideStatus(id); }
FolderStore& AppLibraryHost::folders() { return app_.folders(); }
void AppLibraryHost::openGuide(const Uuid& id) { app_.openGuide(id); }
void AppLibraryHost::renameGuide(const Uuid& id, const std::string& title) { app_.renameGuide(id, title); }
void AppLibraryHost::deleteGuides(const std::set<Uuid>& ids) { app_.deleteGuides(ids); }
void AppLibraryHost::requestExport(const std::vector<Uuid>& ids) { app_.requestExport(ids); }
void AppLibraryHost::generateGuide(const Uuid& id) { app_.generateGuide(id); }
void AppLibraryHost::shareGuide(const Uuid& id) { app_.shareGuide(id); }

std::size_t AppLibraryHost::pinCount(const std::set<Uuid>& ids) const
{
    return app_.pinStore().pins(ids).size();
}

std::vector<std::string> AppLibraryHost::pinnedPlaces(const std::set<Uuid>& ids) const
{
    return app_.pinStore().pinnedPlaces(ids);
}

bool AppLibraryHost::isPublished(const Uuid& id) const
{
    const auto ids = app_.publisher().publishedSessionIDs();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

RecordingPhase AppLibraryHost::phase() const { return app_.phase(); }
bool AppLibraryHost::isWorking() const { return app_.isWorking(); }
bool AppLibraryHost::isBusy() const { return app_.isBusy(); }

bool AppLibraryHost::screenRecordingGranted() const
{
    const auto& permissions = app_.permissions();
    const auto it = permissions.find(PermissionKind::screenRecording);
    return it != permissions.end() && it->second == PermissionStatus::granted;
}

Shortcut AppLibraryHost::shortcut() const { return app_.shortcut(); }
std::optional<std::string> AppLibraryHost::elapsedText() const { return app_.elapsedText(); }
void AppLibraryHost::toggleRecording() { app_.toggleRecording(true); }

ModelDownloadStatus AppLibraryHost::downloadStatus() const
{
    // The figures of the models' one state, as the setup window shows them:
    // each model's own fraction, weighted by its own size.
    const ResourcesProgress progress = app_.models().resources();
    const ModelsState& state = progress.state;
    ModelDownloadStatus status;
    status.speechReady = progress.speechReady;
    status.languageReady = progress.aiReady;
    status.languageEnabled = state.languageEnabled;
    status.speechFailed = progress.speechFailed;
    status.languageFailed = progress.aiFailed;
    status.busy = state.kind == ModelsState::Kind::downloading
                  || app_.models().speechBusy() || app_.models().languageBusy();
    status.speechFraction = state.speechFraction;
    status.languageFraction = state.languageFraction;
    if (state.kind == ModelsState::Kind::failed)
        status.speechFailure = status.languageFailure = state.failure;
    status.networkAvailable = state.kind != ModelsState::Kind::waitingForNetwork;
    status.speechBytes = state.speechBytes;
    status.languageBytes = state.languageBytes;
    return status;
}

void AppLibraryHost::retryDownload()
{
    if (mayRetryDownload(downloadStatus()))
        app_.models().ensureModels();
}

std::optional<std::string> AppLibraryHost::applicationIdentity(const SessionSummary& session) const
{
    return session.appName;
}

void AppLibraryHost::showHeaderDialog(HeaderDialog dialog) { app_.setHeaderDialog(dialog); }

bool AppLibraryHost::showsSidebar() const
{
    return defaults_.boolValue(kShowsSidebarKey).value_or(true);
}

void AppLibraryHost::setShowsSidebar(bool shown)
{
    defaults_.setBool(kShowsSidebarKey, shown);
}

} // namespace quorva
