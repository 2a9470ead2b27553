#pragma once

// The library window's view of the application state.

#include "library/LibraryHost.h"

namespace quorva {

class AppState;
class UserDefaults;

class AppLibraryHost final : public LibraryHost {
public:
    static constexpr const char* kShowsSidebarKey = "home.showsSidebar";

    AppLibraryHost(AppState& app, UserDefaults& defaults) : app_(app), defaults_(defaults) {}

    const std::vector<SessionSummary>& sessions() const override;
    const std::set<Uuid>& checkedIDs() const override;
    void setCheckedIDs(std::set<Uuid> ids) override;
    GuideStatus guideStatus(const Uuid& id) const override;
    FolderStore& folders() override;
    void openGuide(const Uuid& id) override;
    void renameGuide(const Uuid& id, const std::string& title) override;
    void deleteGuides(const std::set<Uuid>& ids) override;
    void requestExport(const std::vector<Uuid>& ids) override;
    void generateGuide(const Uuid& id) override;
    void shareGuide(const Uuid& id) override;
    std::size_t pinCount(const std::set<Uuid>& ids) const override;
    std::vector<std::string> pinnedPlaces(const std::set<Uuid>& ids) const override;
    bool isPublished(const Uuid& id) const override;
    RecordingPhase phase() const override;
    bool isWorking() const override;
    bool isBusy() const override;
    bool screenRecordingGranted() const override;
    Shortcut shortcut() const override;
    std::optional<std::string> elapsedText() const override;
    void toggleRecording() override;
    ModelDownloadStatus downloadStatus() const override;
    void retryDownload() override;
    std::optional<std::string> applicationIdentity(const SessionSummary& session) const override;
    void showHeaderDialog(HeaderDialog dialog) override;
    bool showsSidebar() const override;
    void setShowsSidebar(bool shown) override;

private:
    AppState& app_;
    UserDefaults& defaults_;
};

} // namespace quorva
