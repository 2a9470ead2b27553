#include "pins/PinnedGuidesModel.h"

#include "pins/PageElementInspector.h"

#include <algorithm>
#include <map>

namespace quorva {

std::vector<PinGroup> PinnedGuidesModel::groups(const std::vector<GuidePin>& localPins)
{
    std::map<std::string, std::vector<GuidePin>> byDomain; // std::string compares bytes: plain, case-sensitive
    for (const auto& pin : localPins)
        byDomain[pin.page.domain].push_back(pin);
    std::vector<PinGroup> result;
    for (auto& [domain, pins] : byDomain) {
        std::stable_sort(pins.begin(), pins.end(),
                         [](const GuidePin& a, const GuidePin& b) { return a.createdAt > b.createdAt; });
        result.push_back({domain, std::move(pins)});
    }
    return result;
}

PinRow PinnedGuidesModel::row(const GuidePin& pin, const GuideLookup& lookup,
                              const std::function<std::string(Date)>& formatDate)
{
    PinRow row;
    row.pinID = pin.id;
    row.sessionID = pin.guide.sessionID;
    const auto found = lookup ? lookup(pin.guide.sessionID) : std::nullopt;
    if (found) {
        row.title = found->value_or("Untitled recording");
    } else {
        row.title = pin.guide.titleAtPinTime;
        row.guideMissing = true;
    }
    const auto& e = pin.element;
    const std::optional<std::string> label = e.name ? e.name : e.visibleText ? e.visibleText : e.placeholder;
    row.elementLine = "On " + PageElementInspector::summary(e.role, e.roleDescription, label);
    if (pin.app) {
        row.placeTag = "App";
        if (!pin.app->anchors.empty())
            row.placeText = "on the “" + pin.app->anchors.front().name + "” tab";
        else if (pin.app->root == PinRootKind::menuBar)
            row.placeText = "menu bar";
        else
            row.placeText = "anywhere in the app";
    } else {
        switch (pin.page.match.scope) {
        case URLMatchScope::page: row.placeTag = "This page"; break;
        case URLMatchScope::similarPages: row.placeTag = "Pages like this"; break;
        case URLMatchScope::site: row.placeTag = "Whole site"; break;
        }
        row.placeText = pin.page.match.pattern;
    }
    const char* strength = pin.strength == PinStrength::strong   ? "Strong match"
                           : pin.strength == PinStrength::medium ? "Good match"
                                                                 : "Weak match";
    row.detailLine = std::string(strength) + " · " + pin.page.browserName.value_or("Browser") + " · "
                     + (formatDate ? formatDate(pin.createdAt) : formatIsoDate(pin.createdAt));
    return row;
}

} // namespace quorva
