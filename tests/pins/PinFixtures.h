#pragma once

#include "pins/GuidePin.h"

namespace quorva::test {

inline Date at(const char* iso) { return *parseIsoDate(iso); }

inline Uuid uuid(const char* text) { return *Uuid::fromString(text); }

// A page pin on a labelled button, with every optional part of a web pin.
inline GuidePin samplePagePin()
{
    GuidePin pin;
    pin.id = uuid("11111111-2222-3333-4444-555555555555");
    pin.guide = {uuid("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), "Submit an expense"};
    pin.page.browserBundleID = "chromium";
    pin.page.browserName = "Chromium";
    pin.page.domain = "example.com";
    pin.page.normalizedURL = "example.com/expenses/new";
    pin.page.match = {URLMatchScope::similarPages, "example.com/expenses/new"};
    pin.page.pageTitle = "New expense";
    pin.element.role = "AXButton";
    pin.element.name = "Submit";
    pin.element.domIdentifier = "submit-button";
    pin.element.reportedDOMIdentifier = "submit-button";
    pin.element.domClasses = std::vector<std::string>{"btn", "primary-action"};
    pin.element.ordinal = 1;
    pin.element.sameNameCount = 1;
    pin.element.axPath = std::vector<AXPathStep>{{"AXWebArea", "New expense", 0}, {"AXButton", std::nullopt, 2}};
    pin.element.axPathBrowser = "chromium";
    pin.placement = ElementPlacement{PlacementSpace::viewport, {0.25, 0.5, 0.125, 0.0625}, 1280, 720};
    pin.strength = PinStrength::strong;
    pin.createdAt = at("2025-03-09T14:05:00Z");
    pin.updatedAt = pin.createdAt;
    return pin;
}

// An application pin on a menu item.
inline GuidePin sampleAppPin()
{
    GuidePin pin;
    pin.id = uuid("99999999-8888-7777-6666-555555555555");
    pin.guide = {uuid("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), "Submit an expense"};
    pin.page.browserBundleID = "org.gnome.TextEditor";
    pin.page.browserName = "Text Editor";
    pin.page.domain = "Text Editor";
    pin.page.normalizedURL = "app:org.gnome.TextEditor";
    pin.page.match = {URLMatchScope::site, "app:org.gnome.TextEditor"};
    pin.app = AppContext{"org.gnome.TextEditor", "Text Editor", "45.1", "en", AppTechnology::native,
                         PinRootKind::menuBar, std::nullopt, "Untitled", {{"AXTab", "Document"}}};
    pin.element.role = "AXMenuItem";
    pin.element.name = "Save As…";
    pin.element.menuPath = std::vector<std::string>{"File", "Save As…"};
    pin.strength = PinStrength::strong;
    pin.createdAt = at("2025-03-10T08:00:00Z");
    pin.updatedAt = at("2025-03-11T09:30:00Z");
    pin.revision = 3;
    return pin;
}

} // namespace quorva::test
