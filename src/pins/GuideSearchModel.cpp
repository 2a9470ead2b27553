#include "pins/GuideSearchModel.h"

#include "model/AtomicFile.h"
#include "model/Guide.h"
#include "model/SharedJsonCoders.h"
#include "model/UnicodeText.h"

#include <QString>

#include <algorithm>

namespace quorva {

namespace {

bool searchContains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> searchSplitWords(const std::string& lower)
{
    std::vector<std::string> words;
    QString current;
    for (QChar c : QString::fromStdString(lower)) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                words.push_back(current.toStdString());
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words.push_back(current.toStdString());
    return words;
}

std::string trimSpacesAndTabs(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

} // namespace

GuideSearchEntry GuideSearchEntry::fromSummary(const SessionSummary& summary)
{
    std::optional<Guide> guide;
    try {
        const auto file = summary.directory / RecordingFiles::guide;
        if (std::filesystem::exists(file))
            guide = sharedJSONDecoder().read<Guide>(file);
    } catch (const std::exception&) {
        guide.reset();
    }
    GuideSearchEntry entry;
    entry.id = summary.id;
    entry.createdAt = summary.createdAt;
    std::string title = text::trimmed(guide ? guide->title : summary.guideTitle.value_or(""));
    entry.title = title.empty() ? "Untitled recording" : title;
    if (guide) {
        for (const auto& step : guide->steps)
            entry.stepTitles.push_back(step.title);
        entry.stepCount = static_cast<std::int64_t>(guide->steps.size());
    } else {
        entry.stepCount = summary.stepCount.value_or(0);
    }
    // The picture lies inside the recording's folder: a stored name that
    // would lead out of it (an absolute path, "..") shows no picture.
    if (summary.thumbnailFile)
        entry.thumbnailURL = resolveInside(summary.directory, *summary.thumbnailFile);
    return entry;
}

std::vector<GuideSearchEntry> loadGuideSearchEntries(const std::vector<SessionSummary>& summaries)
{
    std::vector<GuideSearchEntry> entries;
    entries.reserve(summaries.size());
    for (const auto& summary : summaries)
        entries.push_back(GuideSearchEntry::fromSummary(summary));
    return entries;
}

GuideSearchModel::GuideSearchModel(CapturedElement captured)
    : captured_(std::move(captured)), scope_(captured_.page.match.scope)
{
}

void GuideSearchModel::setEntries(std::vector<GuideSearchEntry> entries)
{
    if (entries == entries_)
        return;
    entries_ = std::move(entries);
    changed();
}

void GuideSearchModel::setLoading(bool loading)
{
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    changed();
}

void GuideSearchModel::setQuery(std::string query)
{
    query_ = std::move(query);
    selectedIndex_ = 0;
    changed();
}

void GuideSearchModel::setScope(URLMatchScope scope)
{
    if (scope == scope_)
        return;
    scope_ = scope;
    changed();
}

void GuideSearchModel::setErrorMessage(std::optional<std::string> message)
{
    if (message == errorMessage_)
        return;
    errorMessage_ = std::move(message);
    changed();
}

void GuideSearchModel::setSaving(bool saving)
{
    if (saving == isSaving_)
        return;
    isSaving_ = saving;
    changed();
}

std::vector<GuideSearchEntry> GuideSearchModel::results() const { return rank(query_, entries_, kResultLimit); }

void GuideSearchModel::moveSelection(int delta)
{
    const auto count = static_cast<int>(results().size());
    if (count == 0)
        return;
    const int next = std::clamp(selectedIndex_ + delta, 0, count - 1);
    if (next == selectedIndex_)
        return;
    selectedIndex_ = next;
    changed();
}

void GuideSearchModel::pick()
{
    if (isSaving_ || !onPick)
        return;
    const auto list = results();
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(list.size()))
        return;
    onPick(list[static_cast<std::size_t>(selectedIndex_)]);
}

std::optional<int> GuideSearchModel::score(const GuideSearchEntry& entry, const std::vector<std::string>& words,
                                           const std::string& phrase)
{
    const std::string t = text::lowercased(entry.title);
    std::string joined;
    for (std::size_t i = 0; i < entry.stepTitles.size(); ++i)
        joined += (i ? " \n " : "") + entry.stepTitles[i];
    const std::string s = text::lowercased(joined);
    for (const auto& word : words)
        if (!searchContains(t, word) && !searchContains(s, word))
            return std::nullopt;
    int total = 0;
    if (searchContains(t, phrase))
        total += 100;
    if (t.rfind(phrase, 0) == 0)
        total += 20;
    for (const auto& word : words)
        if (searchContains(t, word))
            total += 10;
    if (searchContains(s, phrase))
        total += 15;
    return total;
}

std::vector<GuideSearchEntry> GuideSearchModel::rank(const std::string& query,
                                                     const std::vector<GuideSearchEntry>& entries, std::size_t limit)
{
    const std::string lower = text::lowercased(query);
    const auto words = searchSplitWords(lower);
    std::vector<GuideSearchEntry> ordered = entries;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const GuideSearchEntry& a, const GuideSearchEntry& b) { return a.createdAt > b.createdAt; });
    if (words.empty()) {
        if (ordered.size() > limit)
            ordered.resize(limit);
        return ordered;
    }
    const std::string phrase = trimSpacesAndTabs(lower);
    std::vector<std::pair<int, std::size_t>> scored;
    for (std::size_t i = 0; i < ordered.size(); ++i)
        if (auto value = score(ordered[i], words, phrase))
            scored.emplace_back(*value, i);
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<GuideSearchEntry> result;
    for (const auto& [value, index] : scored) {
        if (result.size() == limit)
            break;
        result.push_back(ordered[index]);
    }
    return result;
}

} // namespace quorva
