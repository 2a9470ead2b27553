#pragma once

// The raw input events of a recording as short readable rows: clicks, runs of
// typing, key presses, scroll bursts and pointing gestures.

#include "model/TimelineEvent.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

struct TimelineEntry {
    enum class Kind { click, typing, shortcut, special, scroll, hover };
    int id = 0;
    double time = 0;
    Kind kind = Kind::click;
    std::string title;
    std::optional<std::string> detail;
    friend bool operator==(const TimelineEntry&, const TimelineEntry&) = default;
};

// button “Save” · Files · outline ✓
std::optional<std::string> elementSummary(const std::optional<UIElementInfo>& element);

// Pure. Text typed into a private field (a secure field, a field that reads
// as a password, e-mail or user name field, or bullets) is never shown: its
// row says what was typed ("Typed your password"), not the characters.
std::vector<TimelineEntry> timelineEntries(const std::vector<TimelineEvent>& events);

// The icon name of a row's kind.
const char* timelineSymbol(TimelineEntry::Kind kind);

} // namespace quorva
