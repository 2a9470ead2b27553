#include "capture/CapturePasses.h"

#include "capture/FocusTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace quorva {
namespace {

constexpr double kPressArrivalSlack = 0.02; // seconds the stamps of a pointer move and a focus signal may disagree by

std::optional<double> readTimeOf(const CaptureEvidence& evidence, std::size_t index)
{
    if (auto it = evidence.readTimes.find(index); it != evidence.readTimes.end())
        return it->second;
    return std::nullopt;
}

std::optional<std::string> identityOf(const CaptureEvidence& evidence, std::size_t index)
{
    if (auto it = evidence.identities.find(index); it != evidence.identities.end())
        return it->second;
    return std::nullopt;
}

const RestRead* restOf(const CaptureEvidence& evidence, std::size_t rest)
{
    auto it = evidence.rests.find(rest);
    return it != evidence.rests.end() ? &it->second : nullptr;
}

} // namespace

bool sameBox(const UIElementInfo& a, const UIElementInfo& b)
{
    constexpr double kSameBox = 0.002; // of the display: a pixel or two
    if (!a.frame || !b.frame)
        return false;
    return std::abs(a.frame->x - b.frame->x) <= kSameBox && std::abs(a.frame->y - b.frame->y) <= kSameBox
           && std::abs(a.frame->width - b.frame->width) <= kSameBox
           && std::abs(a.frame->height - b.frame->height) <= kSameBox;
}

bool sameControl(const UIElementInfo& a, const UIElementInfo& b)
{
    return a.role && a.role == b.role && sameBox(a, b);
}

std::string nameKey(const std::string& name)
{
    std::string collapsed;
    for (const char c : name) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!space)
            collapsed += c;
        else if (!collapsed.empty() && collapsed.back() != ' ')
            collapsed += ' ';
    }
    if (!collapsed.empty() && collapsed.back() == ' ')
        collapsed.pop_back();
    // GTK 4 gives "_Close Close": the name written, and as shown.
    for (std::size_t cut = collapsed.find(' '); cut != std::string::npos; cut = collapsed.find(' ', cut + 1)) {
        std::string first = collapsed.substr(0, cut);
        const std::string second = collapsed.substr(cut + 1);
        std::erase(first, '_');
        if (first == second)
            return second;
    }
    return collapsed;
}

double effectsUntil(const std::vector<TimelineEvent>& events, std::size_t index)
{
    constexpr double kLongestWait = 3.0;
    const double until = events[index].time + kLongestWait;
    for (std::size_t next = index + 1; next < events.size(); ++next) {
        const auto kind = events[next].kind;
        if (kind == TimelineEvent::Kind::down || kind == TimelineEvent::Kind::key)
            return std::min(until, events[next].time);
    }
    return until;
}

bool restTellsPress(const RestRead& rest, double pressTime, std::uint32_t pressedWindow)
{
    // A read that began only after the press (the look-up thread ran behind
    // on a loaded machine) sees the point as the press left it: a menu the
    // press took down has the window beneath it there.
    return rest.readAt <= pressTime || (pressedWindow != 0 && rest.window == pressedWindow);
}

std::vector<TimelineEvent> preferReadsAtRest(const CaptureEvidence& evidence, std::vector<TimelineEvent> events)
{
    // A look-up that answered only once the button was up may see what
    // the click made there (a popover slid to its submenu, a page that went
    // on, a list that closed): the control read under the resting pointer
    // before the press, at the same spot, is the one pressed. The same
    // control read again keeps the later read (its state after the click).
    // A look-up that never answered (the stop gave up on a look-up thread a
    // slow application held up) gives way to it too: it is all there is.
    for (const auto& [index, pressRest] : evidence.pressRests) {
        if (index >= events.size())
            continue;
        TimelineEvent& press = events[index];
        if (press.elementSource == "rest" || press.elementSource == "focus")
            continue;
        const auto up = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(index) + 1, events.end(),
                                     [&press](const TimelineEvent& e) {
                                         return e.kind == TimelineEvent::Kind::up && e.button == press.button;
                                     });
        const auto readAt = readTimeOf(evidence, index);
        if (up == events.end() || (readAt && *readAt <= up->time))
            continue;
        const RestRead* rest = restOf(evidence, pressRest.rest);
        if (!rest || !rest->element || !rest->element->role || *rest->element->role == "AXWindow"
            || !restTellsPress(*rest, press.time, pressRest.pressedWindow))
            continue;
        if (press.element && sameControl(*press.element, *rest->element))
            continue;
        press.element = *rest->element;
        press.elementSource = "rest";
    }
    return events;
}

std::vector<TimelineEvent> preferControlsFocusedByPress(const CaptureEvidence& evidence,
                                                        std::vector<TimelineEvent> events)
{
    const FocusTimeline focus(evidence.focus);
    // A press moves the focus to the control it lands on as the button goes
    // down (a button, a menu's item): that change, heard while the button was
    // held, names the control pressed. A look-up that read the point only
    // once the button was up may have met what the click made there: the
    // window beneath a dialog its Close button took down (a nameless group,
    // or nothing), the text beneath a popover that slid on to a submenu, the
    // next item of that submenu. Such a look-up gives way to the focused
    // control; one that read the same control, or a control in the same
    // window and pop-up, keeps what it read. A menu's item is taken whatever
    // the look-up found instead, and wherever its box was read (the menu may
    // have slid or closed before the focus change was described); another
    // control only when its box held the press or could no longer be read.
    // An item counts only when it lay under the pointer as the button went
    // down: on a pop-up window there at the press, or in a popover (drawn
    // inside its window); a press on a list's opener may open a menu whose
    // current item comes under the pointer before the release, and a right
    // press a context menu: only left presses are looked at.
    const auto blank = [](const std::optional<std::string>& text) { return !text || text->empty(); };
    const auto isMenuItem = [](const UIElementInfo& e) { return e.role == "AXMenuItem" || e.role == "AXMenuBarItem"; };
    const auto faceless = [&blank](const UIElementInfo& e) {
        const std::string role = e.role.value_or("");
        return role.empty() || role == "AXWindow" || ((role == "AXGroup" || role == "AXUnknown") && blank(e.label()));
    };
    for (std::size_t index = 0; index < events.size(); ++index) {
        TimelineEvent& press = events[index];
        if (press.kind != TimelineEvent::Kind::down || press.button != MouseButton::left || press.elementSource == "rest"
            || press.elementSource == "focus")
            continue;
        const auto up = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(index) + 1, events.end(),
                                     [&press](const TimelineEvent& e) {
                                         return e.kind == TimelineEvent::Kind::up && e.button == press.button;
                                     });
        if (up == events.end())
            continue;
        const bool onPopup = std::find(evidence.pressesOnPopups.begin(), evidence.pressesOnPopups.end(), index) != evidence.pressesOnPopups.end();
        const auto readAt = readTimeOf(evidence, index);
        if (readAt && *readAt <= up->time)
            continue; // read while the button was held: the screen as pressed
        // A busy toolkit may take the press only together with its release:
        // the change it makes then is heard after the release, among those
        // the click made (the first item of a menu it opened). Heard so, a
        // control counts only where its box holds the press or could no
        // longer be read.
        // A look-up that found nothing with a face (a dialog the click took
        // down, read as it went) waits longer: on a busy look-up thread the
        // change is heard as late as the look-up ran.
        constexpr double kPressTakenLate = 0.3;
        constexpr double kPressTakenLateFaceless = 1.0;
        const bool foundFaceless = !press.element || faceless(*press.element);
        // An item that took the focus when the press was on no pop-up is the
        // current option of a list the press opened, not what it pressed: a
        // menu's item unless it lies in a popover, and the option Qt's list
        // shows over the opener that was pressed. The opener itself may take
        // the focus just after it (Firefox focuses its select's current
        // option and the select in either order): the first change that is
        // no such item names the press.
        const auto optionOfListOpened = [&](const UIElementInfo& changed) {
            if (onPopup)
                return false;
            if (isMenuItem(changed))
                return changed.popupKind != "popover";
            return changed.role == "AXListItem" && press.element && press.element->opensPopup.value_or(false);
        };
        const auto focusedDuring = [&](double until) -> std::optional<UIElementInfo> {
            const auto changes = focus.focusedDuringPress(press.time, until);
            if (changes.empty() || !changes.front())
                return std::nullopt;
            for (const auto& changed : changes) {
                if (!changed || !optionOfListOpened(*changed))
                    return changed;
            }
            return std::nullopt;
        };
        auto focused = focusedDuring(up->time);
        const bool heardAfterRelease = !focused;
        if (!focused)
            focused = focusedDuring(up->time + (foundFaceless ? kPressTakenLateFaceless : kPressTakenLate));
        if (!focused || !focused->role || blank(focused->label()))
            continue;
        const std::string role = *focused->role;
        if (role == "AXWindow" || role == "AXGroup" || role == "AXUnknown")
            continue;
        const bool item = isMenuItem(*focused);
        if ((!item || heardAfterRelease) && focused->frame) {
            const NormalizedRect& f = *focused->frame;
            const bool holds = press.location.x >= f.x && press.location.y >= f.y && press.location.x <= f.x + f.width
                               && press.location.y <= f.y + f.height;
            const bool offDisplay = f.x + f.width < 0 || f.y + f.height < 0 || f.x > 1 || f.y > 1;
            if (!holds && !offDisplay)
                continue;
        }
        if (press.element) {
            const UIElementInfo& found = *press.element;
            if (sameControl(found, *focused) || (found.role == focused->role && found.label() == focused->label()))
                continue;
            // The same item read twice, once without the popover it lies in
            // (a read whose climb to the window failed on a busy bus): a
            // read knows less than there is, never more.
            if (isMenuItem(found) && !item && found.label() == focused->label() && sameBox(found, *focused))
                continue;
            const bool elsewhere = found.windowTitle.value_or("") != focused->windowTitle.value_or("")
                                   || found.popupKind.value_or("") != focused->popupKind.value_or("");
            if (!item && !foundFaceless && !elsewhere)
                continue;
        }
        press.element = std::move(focused);
        press.elementSource = "focus";
    }
    return events;
}

std::vector<TimelineEvent> resolveMenuClicks(const CaptureEvidence& evidence, std::vector<TimelineEvent> events)
{
    const FocusTimeline focus(evidence.focus);
    // A click on a menu item closes its menu at once, often before the
    // look-up reads the point: the item the pointer highlighted (its focus
    // change) tells what was chosen. When the look-up found only a window
    // there (the dialog the item opened) or nothing, the highlight may have
    // been heard a little after the press: the look-up thread hears focus
    // changes late while it is busy (the whole application records beside it).
    // A left press on a pop-up window waits for it too, whatever the look-up
    // found: a toolkit that leaves its pop-up menus out of the accessibility
    // tree (Qt) answers the point with the widget beneath the menu, and
    // reports the highlight of the item under a pointer that jumped there
    // only with the press.
    constexpr double kLateHighlight = 0.5;
    for (std::size_t index = 0; index < events.size(); ++index) {
        TimelineEvent& event = events[index];
        if (event.kind != TimelineEvent::Kind::down)
            continue;
        const std::string role = event.element ? event.element->role.value_or("") : "";
        // An item read without its name (Firefox's open list closing under
        // a loaded look-up) names nothing: the highlight may.
        const bool namelessItem = (role == "AXMenuItem" || role == "AXMenuBarItem") && !event.element->label();
        if ((role == "AXMenuItem" || role == "AXMenuBarItem") && !namelessItem)
            continue;
        // The control the pointer rested on before the press opened its list.
        if (event.elementSource == "rest" && event.element && event.element->opensPopup.value_or(false))
            continue;
        // A right press may open a context menu whose first item lies under
        // the pointer: only a left press waits for a late highlight. A press
        // on a control that opens a list under the pointer was not on a
        // pop-up when pressed, and keeps what the look-up found.
        const bool onPopup = std::find(evidence.pressesOnPopups.begin(), evidence.pressesOnPopups.end(), index) != evidence.pressesOnPopups.end();
        const bool onlyAWindow = (role.empty() || role == "AXWindow" || onPopup) && event.button == MouseButton::left;
        // A press nothing was found for may have chosen from a list whose
        // options have no box (Firefox leaves its open drop-down lists out of
        // the tree): the option highlighted is the choice.
        const bool nothingFound = (!event.element || namelessItem) && event.button == MouseButton::left;
        // So may an open list's item (Qt keeps its open lists out of the tree's windows).
        const auto arrival = evidence.pressArrivals.find(index);
        const double arrived =
            arrival != evidence.pressArrivals.end() ? arrival->second - kPressArrivalSlack : -std::numeric_limits<double>::infinity();
        auto item = focus.menuItemAt(event.time, event.location, onlyAWindow ? kLateHighlight : 0.1, nothingFound,
                                       onlyAWindow || nothingFound, arrived);
        if (!item)
            continue;
        // A press the display server placed on no pop-up cannot have chosen
        // from a menu's list: the list opened with it, its current item under
        // the pointer (GTK 3 opens a drop-down list over its opener). What
        // the look-up found stands, or nothing does. (A popover is drawn
        // inside its window: its items lie on no pop-up.)
        const bool offPopup =
            std::find(evidence.pressesOffPopups.begin(), evidence.pressesOffPopups.end(), index) != evidence.pressesOffPopups.end();
        if (offPopup && item->popupKind != "popover")
            continue;
        // A press that was not on a pop-up, where the pointer rested on a
        // control that opens a list: the list opened under the pointer with
        // its current item highlighted (a GTK 3 combo box). The press opened
        // the list; it chose nothing from it.
        if (!onPopup) {
            if (auto rest = evidence.pressRests.find(index); rest != evidence.pressRests.end()) {
                const RestRead* atRest = restOf(evidence, rest->second.rest);
                if (atRest && atRest->element && atRest->element->opensPopup.value_or(false)
                    && restTellsPress(*atRest, event.time, rest->second.pressedWindow)) {
                    event.element = *atRest->element;
                    event.elementSource = "rest";
                    continue;
                }
            }
        }
        event.element = std::move(item);
        event.elementSource = "focus";
    }
    return events;
}

std::vector<TimelineEvent> nameButtonsAsPressed(const CaptureEvidence& evidence, std::vector<TimelineEvent> events)
{
    // A button its click renamed (a stopwatch's Pause that becomes Resume,
    // its Clear that becomes Lap) may be read only after the click, under
    // the name it then took: an instant click leaves no read at rest. Its
    // application told the new name, and before it the name the button had
    // as it was pressed: a read whose name was told only after the press,
    // of a button last told another name before it, takes that name. A
    // toolkit that tells an unchanged name anew (GTK, as a menu button opens
    // its popover) changes nothing so, nor does a button never told a name
    // before the press: then the read stands, marked as told only after the
    // press when it never was before. The press's look-up knows the
    // button it read; a focus change only its name: the objects told that
    // name after the press stand for it (a button and its label), when they
    // were all last told one name before it.
    if (!evidence.accessibility)
        return events;
    const std::map<std::string, std::vector<ToldName>>& told = evidence.toldNames;
    for (std::size_t index = 0; index < events.size(); ++index) {
        TimelineEvent& press = events[index];
        if (press.kind != TimelineEvent::Kind::down || press.button != MouseButton::left || !press.element
            || !press.element->title || (press.elementSource != "lookup" && press.elementSource != "focus"))
            continue;
        const std::string role = press.element->role.value_or("");
        if (role != "AXButton" && role != "AXPopUpButton")
            continue;
        std::optional<std::string> identity;
        if (press.elementSource == "lookup") {
            identity = identityOf(evidence, index);
            if (!identity || identity->empty())
                continue;
        }
        const double until = effectsUntil(events, index);
        const double pressed = press.time;
        const std::string read = nameKey(*press.element->title);
        // The objects told the name read after the press, and the names
        // each was last told before it (a button's label is told with it).
        std::set<std::string> before;
        std::optional<std::string> asPressed;
        int candidates = 0;
        int toldBefore = 0;
        for (const auto& [object, names] : told) {
            if (identity && object != *identity)
                continue;
            const bool toldAsRead = std::any_of(names.begin(), names.end(), [&](const ToldName& n) {
                return n.time >= pressed && n.time <= until && nameKey(n.name) == read;
            });
            if (!toldAsRead)
                continue;
            ++candidates;
            const ToldName* last = nullptr;
            for (const ToldName& n : names)
                if (n.time < pressed)
                    last = &n;
            if (!last)
                continue;
            ++toldBefore;
            if (before.insert(nameKey(last->name)).second && !asPressed)
                asPressed = last->name;
        }
        if (candidates == 0)
            continue;
        if (before.size() == 1 && *before.begin() != read && !before.begin()->empty()) {
            press.element->title = std::move(asPressed);
            press.controlChanged = true;
        } else if (toldBefore == 0) {
            // What it showed as it was pressed may tell (see the steps' reads off the screen).
            press.nameToldAfterPress = true;
        }
    }
    return events;
}

std::vector<TimelineEvent> markChangedControls(const CaptureEvidence& evidence, std::vector<TimelineEvent> events)
{
    // A press whose control its application then told changed (a check box
    // ticked, a switch turned, a slider or spin button moved) did what it is
    // for, whatever the frames show: the tick of a small check box, or a
    // change a busy application draws late, can be too little or too late
    // for them. A change counts from just before the press (a toolkit may
    // change the state as the button goes down) to the next press or key
    // (see the evidence's controlChanges), and only for the control the
    // press's own look-up (or the read at rest that stands for it) found.
    if (!evidence.accessibility)
        return events;
    for (std::size_t index = 0; index < events.size(); ++index) {
        TimelineEvent& press = events[index];
        if (press.kind != TimelineEvent::Kind::down || press.button != MouseButton::left || !press.element)
            continue;
        std::optional<std::string> identity;
        if (press.elementSource == "lookup") {
            identity = identityOf(evidence, index);
        } else if (press.elementSource == "rest") {
            if (auto rest = evidence.pressRests.find(index); rest != evidence.pressRests.end())
                if (const RestRead* atRest = restOf(evidence, rest->second.rest))
                    identity = atRest->identity;
        }
        if (!identity || identity->empty())
            continue;
        const auto told = evidence.controlChanges.find(index);
        if (told == evidence.controlChanges.end())
            continue;
        const auto change = told->second.find(*identity);
        if (change == told->second.end())
            continue;
        // A spin button's arrows step its value: GTK 4 tells only the text
        // it then shows. (A text field's text is changed by typing, not by
        // the click.)
        const bool spin = press.element->role == "AXIncrementor";
        if (change->second.changed || (spin && change->second.textChanged))
            press.controlChanged = true;
        if (const auto on = change->second.turned)
            press.turnedOn = on;
    }
    return events;
}

} // namespace quorva
