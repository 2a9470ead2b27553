#include "editor/RecordingTimeline.h"

#include "generation/PrivateTyping.h"
#include "generation/ReadableKeys.h"
#include "model/UnicodeText.h"

#include <array>
#include <string_view>
#include <utility>

namespace quorva {

std::optional<std::string> elementSummary(const std::optional<UIElementInfo>& element)
{
    if (!element)
        return std::nullopt;
    std::vector<std::string> parts;
    if (const auto label = element->label())
        parts.push_back(element->shortRole().value_or("element") + " \u201C" + *label + "\u201D");
    else if (const auto role = element->shortRole())
        parts.push_back("unnamed " + *role);
    if (element->appName)
        parts.push_back(*element->appName);
    if (element->frame)
        parts.push_back("outline \u2713");
    if (parts.empty())
        return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i)
        joined += (i ? " \u00B7 " : "") + parts[i];
    return joined;
}

namespace {

// What a private run of typing reads as, or nothing for ordinary text.
std::optional<std::string> privateTypingTitle(const std::string& typed, const std::optional<UIElementInfo>& element,
                                              bool sawPrivateElement)
{
    UserAction action;
    action.kind = UserAction::Kind::typing;
    action.element = element;
    action.text = typed;
    if (sawPrivateElement || isSecureTyping(&action, true))
        return std::string("Typed your password");
    if (const auto kind = privateKindOfTyping(&action, true))
        return *kind == PrivateField::Kind::email ? std::string("Typed your email address")
                                                  : std::string("Typed your username");
    return std::nullopt;
}

bool isSecureElement(const std::optional<UIElementInfo>& element)
{
    if (!element)
        return false;
    return element->role.value_or("") == "AXSecureTextField" || element->subrole.value_or("") == "AXSecureTextField"
           || classifyPrivateField(element) == PrivateField::Kind::password;
}

class Builder {
public:
    std::vector<TimelineEntry> entries;

    void append(double time, TimelineEntry::Kind kind, std::string title, std::optional<std::string> detail)
    {
        entries.push_back({int(entries.size()), time, kind, std::move(title), std::move(detail)});
    }

    void closeTyping()
    {
        if (!typed.empty()) {
            std::string title = privateTypingTitle(typed, typedElement, typedPrivate)
                                    .value_or("Typed \u201C" + typed + "\u201D");
            append(typedStart, TimelineEntry::Kind::typing, std::move(title), elementSummary(typedElement));
        }
        typed.clear();
        typedElement.reset();
        typedPrivate = false;
    }

    void closeScroll()
    {
        if (scrollPending)
            append(scrollStart, TimelineEntry::Kind::scroll, scrollSum < 0 ? "Scrolled down" : "Scrolled up",
                   std::nullopt);
        scrollSum = 0;
        scrollStart = 0;
        scrollPending = false;
    }

    std::string typed;
    std::optional<UIElementInfo> typedElement;
    bool typedPrivate = false; // a key of this run went into a private field
    double typedStart = 0;
    double lastKeyTime = 0;
    bool scrollPending = false;
    double scrollStart = 0;
    double scrollSum = 0;
    double lastScrollTime = 0;
};

void removeLastCharacter(std::string& text)
{
    if (text.empty())
        return;
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    text.erase(i);
}

} // namespace

std::vector<TimelineEntry> timelineEntries(const std::vector<TimelineEvent>& events)
{
    Builder b;
    using K = TimelineEvent::Kind;
    for (const auto& e : events) {
        switch (e.kind) {
        case K::down: {
            b.closeTyping();
            b.closeScroll();
            std::string title = e.button == MouseButton::right                 ? "Right-clicked"
                                : (e.clickCount && *e.clickCount >= 2) ? "Double-clicked"
                                                                               : "Clicked";
            b.append(e.time, TimelineEntry::Kind::click, std::move(title), elementSummary(e.element));
            break;
        }
        case K::scroll:
            b.closeTyping();
            if (!b.scrollPending) {
                b.scrollStart = e.time;
            } else if (e.time - b.lastScrollTime > 0.7) {
                b.closeScroll();
                b.scrollStart = e.time;
            }
            b.scrollSum += e.scrollDY.value_or(0);
            b.scrollPending = true;
            b.lastScrollTime = e.time;
            break;
        case K::key: {
            if (!e.key)
                break;
            const KeyInfo& key = *e.key;
            if (key.kind == KeyInfo::Kind::text) {
                b.closeScroll();
                if (!b.typed.empty() && e.time - b.lastKeyTime > 1.5)
                    b.closeTyping();
                if (b.typed.empty())
                    b.typedStart = e.time;
                b.typed += key.text;
                if (e.element)
                    b.typedElement = e.element;
                if (isSecureElement(e.element))
                    b.typedPrivate = true;
                b.lastKeyTime = e.time;
                break;
            }
            if (key.text == "Delete" && !b.typed.empty() && e.time - b.lastKeyTime <= 1.5) {
                removeLastCharacter(b.typed);
                b.lastKeyTime = e.time;
                break;
            }
            b.closeTyping();
            b.closeScroll();
            b.append(e.time, key.kind == KeyInfo::Kind::shortcut ? TimelineEntry::Kind::shortcut : TimelineEntry::Kind::special,
                     "Pressed " + readableKeys(key.text), elementSummary(e.element));
            break;
        }
        case K::hover:
            if (e.gesture == HoverGesture::circle || e.pointingCursor.value_or(false)) {
                b.closeTyping();
                b.closeScroll();
                b.append(e.time, TimelineEntry::Kind::hover,
                         e.gesture == HoverGesture::circle ? "Circled" : "Hovered (pointer hand)",
                         elementSummary(e.element));
            }
            break;
        case K::move:
        case K::drag:
        case K::up: break;
        }
    }
    b.closeTyping();
    b.closeScroll();
    return b.entries;
}

const char* timelineSymbol(TimelineEntry::Kind kind)
{
    switch (kind) {
    case TimelineEntry::Kind::click: return "cursorarrow.click";
    case TimelineEntry::Kind::typing: return "character.cursor.ibeam";
    case TimelineEntry::Kind::shortcut: return "command";
    case TimelineEntry::Kind::special: return "return";
    case TimelineEntry::Kind::scroll: return "arrow.up.and.down";
    case TimelineEntry::Kind::hover: return "hand.point.up.left";
    }
    return "";
}

} // namespace quorva
