#pragma once

// A library host over plain members: sessions, checks, folders and the
// commands it was asked to carry out.

#include "library/LibraryHost.h"
#include "model/FolderStore.h"
#include "model/UserDefaults.h"

#include <map>
#include <memory>

namespace quorva::test {

inline Uuid guideID(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "BBBBBBBB-0000-4000-8000-%012d", n);
    return *Uuid::fromString(text);
}

inline Date at(int seconds)
{
    return Date{} + std::chrono::hours(24 * 365 * 55) + std::chrono::seconds(seconds);
}

inline SessionSummary session(int n, int created, std::optional<std::string> title,
                              std::optional<std::string> app = std::nullopt, std::optional<std::int64_t> steps = 3)
{
    SessionSummary s;
    s.id = guideID(n);
    s.createdAt = at(created);
    s.duration = 65;
    s.guideTitle = std::move(title);
    s.appName = std::move(app);
    s.stepCount = s.guideTitle ? steps : std::nullopt;
    return s;
}

class FakeLibraryHost : public LibraryHost {
public:
    FakeLibraryHost() : folderStore(defaults) {}

    const std::vector<SessionSummary>& sessions() const override { return list; }
    const std::set<Uuid>& checkedIDs() const override { return checked; }
    void setCheckedIDs(std::set<Uuid> ids) override { checked = std::move(ids); }
    GuideStatus guideStatus(const Uuid& id) const override
    {
        if (generating.count(id))
            return GuideStatus::generating;
        for (const auto& s : list)
            if (s.id == id)
                return s.stepCount ? GuideStatus::completed : GuideStatus::notGenerated;
        return GuideStatus::notGenerated;
    }
    FolderStore& folders() override { return folderStore; }
    void openGuide(const Uuid& id) override { opened.push_back(id); }
    void renameGuide(const Uuid& id, const std::string& title) override { renamed.emplace_back(id, title); }
    void deleteGuides(const std::set<Uuid>& ids) override { deleted.push_back(ids); }
    void requestExport(const std::vector<Uuid>& ids) override { exported.push_back(ids); }
    void generateGuide(const Uuid& id) override { generated.push_back(id); }
    void shareGuide(const Uuid&) override {}
    std::size_t pinCount(const std::set<Uuid>& ids) const override
    {
        std::size_t n = 0;
        for (const auto& [id, places] : pins)
            if (ids.count(id))
                n += places.size();
        return n;
    }
    std::vector<std::string> pinnedPlaces(const std::set<Uuid>& ids) const override
    {
        std::vector<std::string> out;
        for (const auto& [id, places] : pins)
            if (ids.count(id))
                for (const auto& p : places)
                    if (std::find(out.begin(), out.end(), p) == out.end())
                        out.push_back(p);
        return out;
    }
    bool isPublished(const Uuid& id) const override { return published.count(id) > 0; }
    RecordingPhase phase() const override { return recordingPhase; }
    bool isWorking() const override { return working; }
    bool isBusy() const override { return busy; }
    bool screenRecordingGranted() const override { return granted; }
    Shortcut shortcut() const override { return Shortcut::standardRecording(); }
    std::optional<std::string> elapsedText() const override { return elapsed; }
    void toggleRecording() override { ++toggles; }
    ModelDownloadStatus downloadStatus() const override { return download; }
    void retryDownload() override { ++retries; }
    std::optional<std::string> applicationIdentity(const SessionSummary& s) const override { return s.appName; }
    void showHeaderDialog(HeaderDialog dialog) override { dialogs.push_back(dialog); }
    bool showsSidebar() const override { return sidebar; }
    void setShowsSidebar(bool shown) override { sidebar = shown; }

    UserDefaults defaults = UserDefaults::inMemory();
    FolderStore folderStore;
    std::vector<SessionSummary> list;
    std::set<Uuid> checked;
    std::set<Uuid> generating;
    std::set<Uuid> published;
    std::map<Uuid, std::vector<std::string>> pins;
    std::vector<Uuid> opened;
    std::vector<std::pair<Uuid, std::string>> renamed;
    std::vector<std::set<Uuid>> deleted;
    std::vector<std::vector<Uuid>> exported;
    std::vector<Uuid> generated;
    RecordingPhase recordingPhase;
    bool working = false, busy = false, granted = true;
    std::optional<std::string> elapsed;
    int toggles = 0, retries = 0;
    std::vector<HeaderDialog> dialogs;
    bool sidebar = true;
    ModelDownloadStatus download;
};

} // namespace quorva::test
