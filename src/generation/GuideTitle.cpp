#include "generation/GuideTitle.h"

#include "generation/Narration.h"
#include "model/LocalDates.h"
#include "model/UnicodeText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "generation/DesktopComponents.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace quorva {

namespace {

constexpr double kTitleUtteranceGap = 0.7;
constexpr double kOpeningSlack = 0.5;
constexpr std::size_t kTypedLength = 40;
constexpr std::size_t kLongestHint = 400;

} // namespace

std::string guideTitleDate(Date date, const std::string& locale)
{
    // The user's locale as every other date on screen has it (the library's
    // date column says "19:04" where this says so too).
    return localDateTimeText(date, locale.empty() ? QLocale::system() : QLocale(QString::fromStdString(locale)));
}

std::string guideTitle(const std::vector<Step>& steps, Date createdAt)
{
    // Counted in order of first appearance, so a tie always goes the same way.
    std::vector<std::pair<std::string, std::size_t>> counts;
    for (const auto& step : steps) {
        if (!step.appName)
            continue;
        if (isDesktopComponent(step.appName, std::nullopt))
            continue;
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == *step.appName; });
        if (found == counts.end())
            counts.emplace_back(*step.appName, 1);
        else
            ++found->second;
    }
    if (counts.empty())
        return "Guide – " + guideTitleDate(createdAt);
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return best->first + " guide";
}

std::optional<std::string> goalHint(const std::vector<TranscriptWord>& words, std::optional<double> firstStepStart,
                                    const std::vector<std::string>& typedTexts)
{
    const auto spoken = Narration::utterances(words, kTitleUtteranceGap);
    const double openingEnd = firstStepStart.value_or(0) + kOpeningSlack;
    std::vector<std::size_t> opening;
    for (std::size_t i = 0; i < spoken.size(); ++i)
        if (spoken[i].end <= openingEnd)
            opening.push_back(i);

    std::vector<std::size_t> chosen;
    if (opening.size() < 2) {
        for (std::size_t i = 0; i < std::min<std::size_t>(2, spoken.size()); ++i)
            chosen.push_back(i);
    } else {
        chosen.assign(opening.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, opening.size())),
                      opening.end());
    }
    if (chosen.size() < spoken.size()) {
        const std::size_t from = spoken.size() >= 2 ? spoken.size() - 2 : 0;
        for (std::size_t i = from; i < spoken.size(); ++i) {
            const bool already = std::any_of(chosen.begin(), chosen.end(),
                                             [&](std::size_t c) { return spoken[c] == spoken[i]; });
            if (!already)
                chosen.push_back(i);
        }
    }

    std::vector<std::string> pieces;
    for (std::size_t i : chosen) {
        std::string cleaned = Narration::clean(spoken[i].text);
        if (!cleaned.empty())
            pieces.push_back(std::move(cleaned));
    }

    std::string typedList;
    for (const auto& typed : typedTexts) {
        const std::string trimmed = text::trimmed(typed);
        if (trimmed.empty() || trimmed.find("•") != std::string::npos)
            continue;
        if (!typedList.empty())
            typedList += ", ";
        typedList += "\"" + text::prefixGraphemes(trimmed, kTypedLength) + "\"";
    }
    if (!typedList.empty())
        pieces.push_back("Typed: " + typedList);

    std::string hint;
    for (const auto& piece : pieces) {
        if (!hint.empty())
            hint += " … ";
        hint += piece;
    }
    if (hint.empty())
        return std::nullopt;
    if (text::graphemeCount(hint) > kLongestHint)
        hint = text::prefixGraphemes(hint, kLongestHint - 1) + "…";
    return hint;
}

} // namespace quorva
