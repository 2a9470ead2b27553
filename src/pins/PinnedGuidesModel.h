#pragma once

// What the pinned-guides window shows, as plain values: pins grouped by the
// place they are pinned to, and each row's texts.

#include "pins/GuidePin.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

struct PinGroup {
    std::string domain;
    std::vector<GuidePin> pins; // newest first
};

struct PinRow {
    Uuid pinID;
    Uuid sessionID;
    std::string title;
    bool guideMissing = false; // no "Open Guide", a "Guide missing" badge
    std::string elementLine;   // "On button “Save”"
    std::string placeTag;      // "App", "This page", "Pages like this", "Whole site"
    std::string placeText;
    std::string detailLine; // strength · browser · date
};

struct PinnedGuidesModel {
    // Found: the guide's title (nothing when it has none). Not found: nothing.
    using GuideLookup = std::function<std::optional<std::optional<std::string>>(const Uuid& sessionID)>;

    // Grouped by exact domain text, groups in plain byte order, pins newest first (stable).
    static std::vector<PinGroup> groups(const std::vector<GuidePin>& localPins);
    static PinRow row(const GuidePin& pin, const GuideLookup& lookup, const std::function<std::string(Date)>& formatDate);
};

} // namespace quorva
