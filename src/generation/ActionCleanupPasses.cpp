#include "generation/ActionCleanupPasses.h"

#include "generation/DesktopComponents.h"
#include "generation/PrivateTyping.h"
#include "generation/UsefulLabel.h"
#include "model/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace quorva {

namespace {

using PassKind = UserAction::Kind;

constexpr std::array<std::string_view, 3> kPopupOpeners{"AXPopUpButton", "AXMenuButton", "AXComboBox"};
constexpr std::array<std::string_view, 4> kMenuLikeControls{"AXMenuBarItem", "AXPopUpButton", "AXMenuButton",
                                                            "AXComboBox"};
constexpr std::array<std::string_view, 2> kMenuPathStarts{"AXMenuBarItem", "AXMenuItem"};
// Select all and undo as recorded on Linux: on Ctrl (stored ⌃).
constexpr std::string_view kSelectAll = "⌃A";
constexpr std::string_view kUndo = "⌃Z";

template <std::size_t N>
bool passRoleIn(const std::optional<UIElementInfo>& element, const std::array<std::string_view, N>& roles)
{
    return element && element->role && std::find(roles.begin(), roles.end(), *element->role) != roles.end();
}

void note(PipelineDebugLog* log, std::string text)
{
    if (log)
        log->appendRule(std::move(text));
}

bool isKey(const UserAction& action, PassKind kind, std::string_view text)
{
    return action.kind == kind && action.text && *action.text == text;
}

// Typed text as a note may show it.
std::string noteText(const UserAction& action)
{
    return recordableTypedText(action).value_or("");
}

std::string dropLastCharacters(const std::string& text, std::int64_t count)
{
    const auto length = static_cast<std::int64_t>(text::graphemeCount(text));
    const auto keep = std::max<std::int64_t>(0, length - std::max<std::int64_t>(0, count));
    return text::prefixGraphemes(text, static_cast<std::size_t>(keep));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

bool inControlCentre(const TimelineEvent& event)
{
    if (!event.element)
        return false;
    const auto& e = *event.element;
    return e.bundleID.value_or("") == "com.apple.controlcenter" || e.appName.value_or("") == "Control Centre"
           || e.appName.value_or("") == "Control Center";
}

double rectGap(double aStart, double aEnd, double bStart, double bEnd)
{
    return std::max({aStart - bEnd, bStart - aEnd, 0.0});
}

} // namespace

bool sameField(const std::optional<UIElementInfo>& a, const std::optional<UIElementInfo>& b)
{
    if (!a || !b || a->role != b->role)
        return false;
    if (a->frame && b->frame)
        return *a->frame == *b->frame;
    const auto labelA = a->label();
    const auto labelB = b->label();
    return labelA && labelB && *labelA == *labelB;
}

std::vector<TimelineEvent> dropControlCentreClicks(const std::vector<TimelineEvent>& events)
{
    std::vector<TimelineEvent> out;
    out.reserve(events.size());
    double windowEnd = -1;
    bool skipNextRelease = false;
    // The last click, when it went to the tray icon or its menu in a panel of
    // the desktop, is the one that stopped the recording.
    std::optional<std::size_t> stoppingClick;
    for (std::size_t i = events.size(); i-- > 0;) {
        const auto& event = events[i];
        if (event.kind == TimelineEvent::Kind::key)
            break;
        if (event.kind == TimelineEvent::Kind::down) {
            if (event.element && isDesktopComponent(event.element->appName, event.element->bundleID))
                stoppingClick = i;
            break;
        }
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& event = events[i];
        if (event.kind == TimelineEvent::Kind::down && stoppingClick == i) {
            skipNextRelease = true;
            continue;
        }
        if (event.kind == TimelineEvent::Kind::down) {
            if (inControlCentre(event)) {
                const std::string label = text::lowercased(event.element->label().value_or(""));
                const bool matched = label.find("audio and video") != std::string::npos
                                     || label.find("screen recording") != std::string::npos
                                     || label.find("sharing") != std::string::npos;
                if (matched)
                    windowEnd = event.time + 10;
                if (matched || event.time <= windowEnd) {
                    skipNextRelease = true;
                    continue;
                }
            }
            skipNextRelease = false;
            out.push_back(event);
        } else if (event.kind == TimelineEvent::Kind::up) {
            if (skipNextRelease) {
                skipNextRelease = false;
                continue;
            }
            out.push_back(event);
        } else {
            out.push_back(event);
        }
    }
    return out;
}

std::vector<UserAction> joinScrollActions(const std::vector<UserAction>& actions, double gap, PipelineDebugLog*)
{
    std::vector<UserAction> out;
    out.reserve(actions.size());
    for (const auto& action : actions) {
        if (action.kind == PassKind::scroll && !out.empty() && out.back().kind == PassKind::scroll
            && action.start - out.back().end <= gap && ((action.scrollDY < 0) == (out.back().scrollDY < 0))) {
            out.back().end = action.end;
            out.back().scrollDX += action.scrollDX;
            out.back().scrollDY += action.scrollDY;
            continue;
        }
        out.push_back(action);
    }
    return out;
}

std::vector<UserAction> mergeTyping(const std::vector<UserAction>& actions, double window, PipelineDebugLog* log)
{
    std::vector<UserAction> out;
    out.reserve(actions.size());
    for (const auto& action : actions) {
        if (action.kind == PassKind::typing && !out.empty() && out.back().kind == PassKind::typing && !out.back().submitKey
            && action.start - out.back().end <= window && sameField(out.back().element, action.element)) {
            UserAction& earlier = out.back();
            const std::string earlierText = earlier.text.value_or("");
            const std::string laterText = action.text.value_or("");
            UserAction merged = earlier;
            merged.text = earlierText + laterText;
            merged.end = action.end;
            merged.submitKey = action.submitKey;
            merged.submitTime = action.submitTime;
            merged.note = "Typing in this field was joined from several bursts.";
            // Either burst alone may not look like a sign-in detail while the
            // whole does, so any of the three hides both parts.
            std::optional<std::string> mask;
            for (const UserAction* typed : std::initializer_list<const UserAction*>{&merged, &earlier, &action}) {
                if (auto shown = recordableTypedText(*typed); shown != typed->text) {
                    mask = shown;
                    break;
                }
            }
            note(log, "merged typing in one field: \"" + (mask ? *mask : earlierText) + "\" + \""
                          + (mask ? *mask : laterText) + "\"");
            earlier = std::move(merged);
            continue;
        }
        out.push_back(action);
    }
    return out;
}

std::vector<UserAction> dropAbandonedTyping(const std::vector<UserAction>& actions, PipelineDebugLog* log)
{
    std::vector<UserAction> out;
    out.reserve(actions.size());
    for (const auto& action : actions) {
        // 1. Typing after typing in the same field, with a correction or a
        //    clearing in between.
        if (action.kind == PassKind::typing) {
            auto lastTyping = std::find_if(out.rbegin(), out.rend(),
                                           [](const UserAction& a) { return a.kind == PassKind::typing; });
            if (lastTyping != out.rend()) {
                const auto t = static_cast<std::size_t>(std::distance(out.begin(), lastTyping.base()) - 1);
                const UserAction& typed = out[t];
                if (!typed.submitKey && action.start - typed.end <= 10 && sameField(typed.element, action.element)) {
                    const auto between = std::vector<UserAction>(out.begin() + static_cast<std::ptrdiff_t>(t) + 1,
                                                                 out.end());
                    const auto n = static_cast<std::int64_t>(text::graphemeCount(typed.text.value_or("")));
                    bool corrected = false, abandoned = false;
                    if (between.size() == 2 && isKey(between[0], PassKind::shortcut, kSelectAll)
                        && isKey(between[1], PassKind::key, "Delete")) {
                        abandoned = true;
                    } else if (between.size() == 1 && isKey(between[0], PassKind::key, "Delete")) {
                        if (between[0].repeatCount < n)
                            corrected = true;
                        else
                            abandoned = true;
                    } else if (between.size() == 1 && isKey(between[0], PassKind::key, "Esc")) {
                        abandoned = true;
                    }
                    if (corrected) {
                        UserAction merged = typed;
                        merged.text = dropLastCharacters(typed.text.value_or(""), between[0].repeatCount)
                                      + action.text.value_or("");
                        merged.end = action.end;
                        merged.submitKey = action.submitKey;
                        merged.submitTime = action.submitTime;
                        note(log, "joined corrected typing \"" + noteText(merged) + "\"");
                        out.erase(out.begin() + static_cast<std::ptrdiff_t>(t), out.end());
                        out.push_back(std::move(merged));
                        continue;
                    }
                    if (abandoned) {
                        note(log, "dropped abandoned typing \"" + noteText(typed) + "\" (cleared, then retyped)");
                        out.erase(out.begin() + static_cast<std::ptrdiff_t>(t), out.end());
                        out.push_back(action);
                        continue;
                    }
                }
            }
        }
        // 2. A menu opened and closed again with Esc.
        if (isKey(action, PassKind::key, "Esc") && !out.empty()) {
            const UserAction& last = out.back();
            if (last.kind == PassKind::click && last.element
                && (passRoleIn(last.element, kMenuLikeControls) || last.element->opensPopup.value_or(false))
                && action.start - last.end <= 5) {
                note(log, "dropped " + last.element->label().value_or("menu") + " opened and closed with Esc");
                out.pop_back();
                continue;
            }
        }
        // 3. Typing undone at once.
        if (isKey(action, PassKind::shortcut, kUndo) && !out.empty() && out.back().kind == PassKind::typing
            && action.start - out.back().end <= 3) {
            note(log, "dropped typing \"" + noteText(out.back()) + "\" (undone with Ctrl+Z)");
            out.pop_back();
            continue;
        }
        out.push_back(action);
    }
    return out;
}

std::vector<UserAction> mergeMenuPaths(const std::vector<UserAction>& actions, PipelineDebugLog* log)
{
    std::vector<UserAction> out;
    out.reserve(actions.size());
    std::vector<std::string> path;
    for (const auto& action : actions) {
        if (action.kind == PassKind::click && action.element && action.element->role.value_or("") == "AXMenuItem"
            && !out.empty() && out.back().kind == PassKind::click && passRoleIn(out.back().element, kMenuPathStarts)
            && action.start - out.back().end <= 4) {
            const UserAction& last = out.back();
            if (path.empty())
                if (auto label = last.element->label())
                    path.push_back(*label);
            if (auto label = action.element->label())
                path.push_back(*label);
            const std::string joinedPath = joined(path, " › ");
            UserAction merged = action;
            merged.start = last.start;
            merged.chosenAt = action.start;
            // The walk happened in the window of its first click and in the
            // menus that opened from it: a toolkit that tells a menu as a
            // window of its own (GTK) tells the item's window as the menu.
            if (last.element->windowFrame && merged.element->windowFrame) {
                merged.element->windowFrame = merged.element->windowFrame->united(*last.element->windowFrame);
            } else if (!merged.element->windowFrame) {
                merged.element->windowFrame = last.element->windowFrame;
            }
            merged.element->title = joinedPath;
            merged.element->elementDescription.reset();
            merged.note = "Menu clicks were joined into one step.";
            note(log, "merged menu path: " + joinedPath);
            out.back() = std::move(merged);
            continue;
        }
        path.clear();
        out.push_back(action);
    }
    return out;
}

std::vector<UserAction> mergeRepeatedClicks(const std::vector<UserAction>& actions, double window,
                                            PipelineDebugLog* log)
{
    std::vector<UserAction> out;
    out.reserve(actions.size());
    for (const auto& action : actions) {
        if (action.kind == PassKind::click && !out.empty() && out.back().kind == PassKind::click
            && action.start - out.back().end <= window && action.element && out.back().element
            && action.modifiers == out.back().modifiers) {
            UserAction& last = out.back();
            const auto label = action.element->label();
            const auto lastLabel = last.element->label();
            if (label && lastLabel && *label == *lastLabel && action.element->frame == last.element->frame
                && action.element->windowTitle == last.element->windowTitle) {
                last.repeatCount += 1;
                last.end = action.end;
                last.location = action.location;
                note(log, "merged repeated clicks on \"" + *label + "\" (×" + std::to_string(last.repeatCount) + ")");
                continue;
            }
        }
        out.push_back(action);
    }
    return out;
}

std::vector<UserAction> detectPickerChoices(const std::vector<UserAction>& actions, PipelineDebugLog* log)
{
    std::vector<UserAction> out = actions;
    if (out.size() < 2)
        return out;
    for (std::size_t i = 1; i < out.size(); ++i) {
        UserAction& choice = out[i];
        const UserAction& opener = out[i - 1];
        if (choice.kind != PassKind::click || !choice.element || !choice.element->popupKind)
            continue;
        if (opener.kind != PassKind::click || !opener.element)
            continue;
        const UIElementInfo& c = *choice.element;
        const UIElementInfo& p = *opener.element;
        const std::string& popupKind = *c.popupKind;
        const auto name = usefulLabel(opener.element);

        std::optional<std::string> reason;
        if (!p.opensPopup.value_or(false) && !passRoleIn(opener.element, kPopupOpeners)) {
            reason = "the click before doesn't open a popup";
        } else if (choice.start - opener.end > 10) {
            reason = "more than 10 s after the click before";
        } else if (c.windowTitle && p.windowTitle && *c.windowTitle != *p.windowTitle) {
            reason = "the page changed in between";
        } else if (c.website && p.website && *c.website != *p.website) {
            reason = "the site changed in between";
        } else if (popupKind == "dialog"
                   && (!c.popupFrame
                       || std::max(0.0, c.popupFrame->width) * std::max(0.0, c.popupFrame->height) >= 0.12)) {
            reason = "the dialog is too big to be a picker";
        } else if (p.frame && c.popupFrame) {
            const NormalizedRect& a = *p.frame;
            const NormalizedRect& b = *c.popupFrame;
            const double dx = rectGap(a.x, a.x + a.width, b.x, b.x + b.width);
            const double dy = rectGap(a.y, a.y + a.height, b.y, b.y + b.height);
            if (dx > 0.06 || dy > 0.06)
                reason = "the click before isn't next to the " + popupKind;
        }

        const std::string label = c.label().value_or("?");
        if (reason) {
            note(log, "not a menu choice: “" + label + "” in a " + popupKind + " — " + *reason);
            continue;
        }
        choice.chosenFrom = name;
        const std::string openerName = name && !name->empty() ? "“" + *name + "”" : "unnamed";
        note(log, "menu choice: “" + label + "” from the " + openerName + " " + popupKind);
    }
    return out;
}

std::vector<UserAction> mergeScrolls(const std::vector<UserAction>& actions, double gap, PipelineDebugLog* log)
{
    std::vector<UserAction> out;
    out.reserve(actions.size());
    std::vector<UserAction> run;
    auto finishRun = [&] {
        if (run.empty())
            return;
        double magnitude = 0, net = 0, dx = 0;
        std::vector<std::string> directions;
        for (const auto& scroll : run) {
            magnitude += std::abs(scroll.scrollDY);
            net += scroll.scrollDY;
            dx += scroll.scrollDX;
            directions.push_back(scroll.scrollDY < 0 ? "down" : "up");
        }
        const std::string count = std::to_string(run.size());
        if (run.size() == 1 || magnitude == 0) {
            out.insert(out.end(), run.begin(), run.end());
        } else if (0.2 * magnitude > std::abs(net)) {
            note(log, "dropped " + count + " scrolls (" + joined(directions, ", ") + ") that ended about where they started");
        } else {
            UserAction joinedScroll = run.back();
            joinedScroll.start = run.front().start;
            joinedScroll.scrollDX = dx;
            joinedScroll.scrollDY = net;
            note(log, "joined " + count + " scrolls (" + joined(directions, ", ") + ") into one scroll "
                          + (net < 0 ? "down" : "up"));
            out.push_back(std::move(joinedScroll));
        }
        run.clear();
    };
    for (const auto& action : actions) {
        if (action.kind == PassKind::scroll) {
            if (!run.empty() && action.start - run.back().end > gap)
                finishRun();
            run.push_back(action);
            continue;
        }
        finishRun();
        out.push_back(action);
    }
    finishRun();
    return out;
}

} // namespace quorva
