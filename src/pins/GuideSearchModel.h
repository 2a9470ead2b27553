#pragma once

// The guide picker's data and logic: one entry per guide of the library, the
// ranking of entries for a typed query, the keyboard selection and what is
// handed back when the user picks a guide.

#include "model/SessionStore.h"
#include "pins/CapturedElement.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

struct GuideSearchEntry {
    Uuid id; // the recording
    std::string title;
    std::vector<std::string> stepTitles;
    Date createdAt{};
    std::int64_t stepCount = 0;
    std::optional<std::filesystem::path> thumbnailURL;

    // Reads the recording's guide.json; a missing or broken file leaves the
    // summary's title and step count.
    static GuideSearchEntry fromSummary(const SessionSummary& summary);
    friend bool operator==(const GuideSearchEntry&, const GuideSearchEntry&) = default;
};

// One entry per summary, in order. Reads files: run it off the interface thread.
std::vector<GuideSearchEntry> loadGuideSearchEntries(const std::vector<SessionSummary>& summaries);

class GuideSearchModel {
public:
    static constexpr std::size_t kResultLimit = 50;

    explicit GuideSearchModel(CapturedElement captured);

    const CapturedElement& captured() const { return captured_; }
    const std::vector<GuideSearchEntry>& entries() const { return entries_; }
    void setEntries(std::vector<GuideSearchEntry> entries);
    bool isLoading() const { return isLoading_; }
    void setLoading(bool loading);
    const std::string& query() const { return query_; }
    // Every assignment puts the selection back on the first row.
    void setQuery(std::string query);
    int selectedIndex() const { return selectedIndex_; }
    URLMatchScope scope() const { return scope_; }
    void setScope(URLMatchScope scope);
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> message);
    bool isSaving() const { return isSaving_; }
    void setSaving(bool saving);

    // The ranked entries for the current query (at most 50).
    std::vector<GuideSearchEntry> results() const;
    void moveSelection(int delta);
    void pick();

    std::function<void(const GuideSearchEntry&)> onPick;
    std::function<void()> onCancel;
    // Any observed value changed.
    std::function<void()> onChange;

    static std::vector<GuideSearchEntry> rank(const std::string& query, const std::vector<GuideSearchEntry>& entries,
                                              std::size_t limit);
    static std::optional<int> score(const GuideSearchEntry& entry, const std::vector<std::string>& words,
                                    const std::string& phrase);

private:
    void changed()
    {
        if (onChange)
            onChange();
    }

    CapturedElement captured_;
    std::vector<GuideSearchEntry> entries_;
    bool isLoading_ = true;
    std::string query_;
    int selectedIndex_ = 0;
    URLMatchScope scope_;
    std::optional<std::string> errorMessage_;
    bool isSaving_ = false;
};

} // namespace quorva
