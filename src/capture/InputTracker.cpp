#include "capture/InputTracker.h"

#include "capture/TypingDecision.h"

#include "model/PrivateField.h"
#include "model/TerminalEmulators.h"
#include "model/UnicodeText.h"
#include "model/UserDefaults.h"
#include "platform/AccessibleSnapshot.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/SandboxedApps.h"
#include "platform/X11InputSource.h"
#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QStyleHints>

#include <chrono>
#include <fstream>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <unistd.h>

namespace quorva {
namespace {

constexpr double kMoveInterval = 1.0 / 30.0;
constexpr double kMoveDistance = 0.02;
constexpr double kDragPathSpacing = 3.0;
constexpr double kScrollBurstGap = 0.7;
constexpr double kHoverTick = 0.1;
constexpr std::int64_t kTabKeyCode = 48;
constexpr double kFocusSettle = 0.15; // seconds a toolkit takes to move the focus after a press
constexpr double kArrivalSlack = 0.02; // seconds the stamps of a pointer move and a focus signal may disagree by

bool insideUnit(const NormalizedPoint& p)
{
    return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

std::string bullets(const std::string& typed)
{
    const std::size_t count = std::max<std::size_t>(1, text::graphemeCount(typed));
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += "•";
    return out;
}

// Whether two reads of a control stand for the same one: same role, same box.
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

// A name as two reads of it are compared: runs of white space made one
// space, trimmed, and a name a toolkit gives twice over ("Pause Pause"; GTK
// 4's "_Close Close", written and shown) given once, as shown.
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
    for (std::size_t cut = collapsed.find(' '); cut != std::string::npos; cut = collapsed.find(' ', cut + 1)) {
        std::string first = collapsed.substr(0, cut);
        const std::string second = collapsed.substr(cut + 1);
        std::erase(first, '_');
        if (first == second)
            return second;
    }
    return collapsed;
}

// Until when (on the recording's clock) what the application tells after a
// press is the press's doing: the next press or key, at most three seconds on.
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

// Whether the read at rest tells what a press at its spot touched: it began
// before the press, or it read the very window pressed. A read that began
// only after the press (the look-up thread ran behind on a loaded machine)
// sees the point as the press left it: a menu the press took down has the
// window beneath it there.
bool restTellsPress(const ResolvedElements::Rest& rest, double pressTime, std::uint32_t pressedWindow)
{
    return rest.readAt <= pressTime || (pressedWindow != 0 && rest.window == pressedWindow);
}

// A press whose own look-up found nothing, only a window, or a window that
// was not under the pointer when it came to rest there (a pop-up the press
// opened, a dialog the click closed before the look-up ran) takes what the
// rest look-up found. So does a list's opener the press renamed before its
// look-up read it (it shows the choice made from the list it opened): read
// at rest, it is named as it was when pressed. A look-up in another window
// than the rest's, with nothing found at rest, describes what the press
// never touched: none. A read at rest that does not tell the press (see
// restTellsPress) gives nothing.
void takeRestElement(ResolvedElements& resolved, std::size_t index, std::size_t restNumber, std::uint32_t window,
                     double pressTime, std::uint32_t pressedWindow)
{
    auto rest = resolved.rest(restNumber);
    if (!rest || resolved.source(index) == "focus")
        return;
    if (!restTellsPress(*rest, pressTime, pressedWindow))
        return;
    const auto found = resolved.element(index);
    const bool nothing = !found || !found->role || *found->role == "AXWindow";
    const bool windowChanged = rest->window != 0 && window != rest->window;
    const bool renamed = found && rest->element && found->role == "AXPopUpButton" && sameControl(*found, *rest->element)
                         && found->title != rest->element->title;
    // A nameless group that no window owns is what a toolkit answers while
    // it takes down the window under the point (a dialog its own button
    // closes): the control read there at rest was the one pressed.
    const auto blank = [](const std::optional<std::string>& text) { return !text || text->empty(); };
    const bool faceless = found && (found->role == "AXGroup" || found->role == "AXUnknown") && blank(found->title)
                          && blank(found->elementDescription) && blank(found->windowTitle) && rest->element
                          && rest->element->role && rest->element->role != "AXGroup" && rest->element->role != "AXWindow";
    if (!nothing && !windowChanged && !renamed && !faceless)
        return;
    if (rest->element) {
        resolved.store(index, std::move(*rest->element));
        resolved.storeSource(index, "rest");
    } else if (windowChanged && found) {
        resolved.forget(index);
        resolved.storeSource(index, "none");
    }
}

bool isPasswordField(const UIElementInfo& element)
{
    if (element.subrole == "AXSecureTextField")
        return true;
    return matchPrivateFieldLabels(element.role, element.subrole,
                                   {element.title, element.elementDescription, element.placeholder, element.help},
                                   std::nullopt)
           == PrivateField::Kind::password;
}

// The focused element as the look-up thread reads it, with its process, and
// the element itself when it is a terminal that tells what it shows.
struct FocusRead {
    std::optional<UIElementInfo> info;
    std::optional<std::int64_t> processID;
    AccessibleElementRef terminal;
    bool intoTerminal = false; // a terminal's screen, by its role or by its program
};

using TerminalProgram = std::function<bool(std::int64_t processID)>;

// How a step names a terminal it typed into: "Terminal", at its screen
// (its window and application as the element read tells them).
UIElementInfo terminalDescription(UIElementInfo read, std::optional<NormalizedRect> screen)
{
    UIElementInfo terminal;
    terminal.role = "AXTextArea";
    terminal.title = "Terminal";
    terminal.frame = screen;
    terminal.windowTitle = std::move(read.windowTitle);
    terminal.windowFrame = read.windowFrame;
    terminal.appName = std::move(read.appName);
    terminal.bundleID = std::move(read.bundleID);
    terminal.area = std::move(read.area);
    return terminal;
}

// The screen of a terminal program's window whose focused element is not
// its terminal (QTermWidget tells of the page tab as focused, and of its
// screen as a nameless pane): among the window's focused elements, the one
// that tells what it shows, else the innermost pane (not a tab, a menu or a
// button). Bounded like every look-up.
AccessibleElementRef terminalScreenOf(const AccessibleElement& focused)
{
    constexpr std::size_t kSearched = 400;
    const AccessibleElementRef window = focused.element("AXWindow");
    if (!window)
        return nullptr;
    AccessibleElementRef innermost;
    std::deque<AccessibleElementRef> queue{window};
    std::size_t visited = 0;
    while (!queue.empty() && visited++ < kSearched) {
        AccessibleElementRef node = queue.front();
        queue.pop_front();
        if (node.get() != window.get() && node->boolean("AXFocused") == true) {
            if (node->text("AXTerminalText"))
                return node;
            const std::string role = node->text("AXRole").value_or("");
            if ((role == "AXGroup" || role == "AXTextArea") && node->frame())
                innermost = node;
        }
        for (auto& child : node->children(64))
            queue.push_back(std::move(child));
    }
    return innermost;
}

FocusRead readElement(ElementInspector& inspector, const AccessibleElementRef& element,
                      const TerminalProgram& terminalProgram = {})
{
    FocusRead read;
    if (!element)
        return read;
    inspector.enableManualAccessibility(*element);
    // Read once for the description; a terminal is kept as itself, to read
    // what it shows later.
    const auto once = AccessibleSnapshot::of(element);
    read.processID = once->processID();
    read.info = inspector.describe(*once);
    if (once->text("AXTerminalText")) {
        read.terminal = element;
        read.intoTerminal = true;
        // A terminal that gives itself no name (Konsole's) is named as one.
        if (read.info && !read.info->label())
            read.info->title = "Terminal";
        return read;
    }
    // A terminal program whose focus lies on no text input: the keys go to
    // its screen, whatever the element told.
    const bool textInput = read.info && isTextInputRole(read.info->role.value_or(""));
    if (textInput || !read.processID || !terminalProgram || !terminalProgram(*read.processID))
        return read;
    read.intoTerminal = true;
    std::optional<NormalizedRect> screenFrame;
    if (const AccessibleElementRef screen = terminalScreenOf(*once)) {
        const auto shown = AccessibleSnapshot::of(screen);
        screenFrame = inspector.normalizedFrame(*shown);
        if (shown->text("AXTerminalText"))
            read.terminal = screen;
    }
    read.info = terminalDescription(read.info.value_or(UIElementInfo{}), screenFrame);
    return read;
}

FocusRead readFocus(ElementInspector& inspector, AccessibilityService& service, bool patiently = false,
                    const TerminalProgram& terminalProgram = {})
{
    if (!inspector.isTrusted())
        return {};
    return readElement(inspector, patiently ? service.focusedElementPatiently() : service.focusedElement(),
                       terminalProgram);
}

// The option a drop-down list marks as chosen, once the list closed with
// the click on it and gave the focus back to its opener (a page's list in
// Chromium: its open list is a window of its own, gone before a look-up
// after an instant click reads the point). Read from the focused opener's
// items, or those of the list it holds. The option's box is the closed
// list's (squeezed into the opener), not where it was clicked: it is left
// out. `listFocused` tells whether the focus still lies in the list or on
// an opener with nothing marked: a loaded toolkit may not have handled the
// click yet. With the focus elsewhere, or not found (a loaded application's
// tree takes long to search, and each search holds up the look-ups behind
// it), there is no choice to wait for. `told`: the option's application told it became
// selected since the press, so it is the choice whatever else the list
// still marks (a browser keeps the option it showed before marked a
// moment after giving its select the focus back).
struct ListChoice {
    std::optional<UIElementInfo> chosen;
    bool listFocused = false;
    bool told = false;
};

// With `pressedOpener`, the focused opener must be the one pressed before
// (its box overlaps), and the option chosen another than it showed then (its
// name): a click outside an open list closes it and leaves its old option
// marked. `since`: the press, in host uptime.
ListChoice choiceOfFocusedList(ElementInspector& inspector, AccessibilityService& service, double since,
                               const UIElementInfo* pressedOpener = nullptr)
{
    if (!inspector.isTrusted())
        return {};
    const AccessibleElementRef focused = service.focusedElement();
    if (!focused)
        return {};
    const auto opener = AccessibleSnapshot::of(focused);
    const auto focusedRole = opener->text("AXRole");
    if (focusedRole == "AXMenuItem" || focusedRole == "AXListItem" || focusedRole == "AXMenu"
        || focusedRole == "AXList")
        return {std::nullopt, true};
    if (focusedRole != "AXPopUpButton")
        return {};
    if (pressedOpener) {
        // Its box overlaps the one pressed (a choice may lay the window out
        // anew: a style chosen in a settings window). Another opener, or the
        // list's own parts a browser focuses while it closes (boxless), may
        // still give the focus back to it: asked again.
        const auto frame = inspector.normalizedFrame(*opener);
        const NormalizedRect& was = *pressedOpener->frame;
        if (!frame || frame->x >= was.x + was.width || was.x >= frame->x + frame->width
            || frame->y >= was.y + was.height || was.y >= frame->y + frame->height)
            return {std::nullopt, true};
    }
    // Still open: what it marks is what it showed before the click.
    if (opener->boolean("AXExpanded") == true)
        return {std::nullopt, true};
    constexpr std::size_t kOptions = 200;
    const auto toldSelected = [&](const AccessibleElementRef& option) {
        const auto identity = option->identity();
        return identity && service.optionSelectedSince(*identity, since);
    };
    const auto isOption = [](const std::optional<std::string>& role) {
        return role == "AXMenuItem" || role == "AXListItem";
    };
    const auto choice = [&](const AccessibleElementRef& option, bool told) -> ListChoice {
        UIElementInfo chosen = inspector.describe(*option);
        chosen.frame.reset();
        // (What the opener showed: its choice, or the name it took from it.)
        if (!told && pressedOpener && chosen.label() == (pressedOpener->value ? pressedOpener->value : pressedOpener->label()))
            return {};
        return {std::move(chosen), false, told};
    };
    std::vector<AccessibleElementRef> level = opener->children(kOptions);
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<AccessibleElementRef> lists;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const AccessibleElementRef& child = level[i];
            const auto role = child->text("AXRole");
            if (isOption(role)) {
                if (toldSelected(child))
                    return choice(child, true);
                if (child->boolean("AXSelected") == true) {
                    // The options after it are asked only whether they
                    // were told selected: that costs no call.
                    for (std::size_t j = i + 1; j < level.size(); ++j)
                        if (toldSelected(level[j]) && isOption(level[j]->text("AXRole")))
                            return choice(level[j], true);
                    return choice(child, false);
                }
            } else if (role == "AXMenu" || role == "AXList") {
                lists.push_back(child);
            }
        }
        level.clear();
        for (const AccessibleElementRef& list : lists) {
            auto options = list->children(kOptions);
            level.insert(level.end(), options.begin(), options.end());
        }
    }
    return {std::nullopt, true};
}

} // namespace

InputTracker::InputTracker(const InputTrackingOptions& options, Dependencies dependencies, QObject* parent)
    : QObject(parent), options_(options), deps_(std::move(dependencies)),
      clock_(deps_.clock ? *deps_.clock : UptimeClock::system()),
      inspector_(std::make_shared<ElementInspector>(options.displayBounds, deps_.accessibility, clock_,
                                                    deps_.ownProcessID)),
      resolved_(std::make_shared<ResolvedElements>()), inspectorQueue_(std::make_unique<LookupQueue>()),
      focus_(std::make_shared<FocusTimeline>()), focusKnowable_(std::make_shared<std::atomic<int>>(0)),
      clicks_(deps_.doubleClickInterval)
{
    if (deps_.ownProcessID < 0)
        deps_.ownProcessID = ::getpid();
    hoverTimer_.setInterval(static_cast<int>(kHoverTick * 1000));
    connect(&hoverTimer_, &QTimer::timeout, this, &InputTracker::checkHover);
}

InputTracker::~InputTracker()
{
    if (started_ && !stopped_)
        stop();
    // The focus handler refers to this recording's timeline; a stop that ran
    // out of time may have left it in place.
    if (followingFocus_)
        AccessibilityThread::shared().post([service = deps_.accessibility] { service->followFocus(nullptr); });
}

NormalizedPoint InputTracker::normalized(double x, double y) const
{
    const auto& b = options_.displayBounds;
    if (!(b.width > 0 && b.height > 0))
        return {};
    return {(x - b.x) / b.width, (y - b.y) / b.height};
}

void InputTracker::followFocus()
{
    if (followingFocus_ || !deps_.accessibility)
        return;
    followingFocus_ = true;
    // On the look-up thread: every focus change from now on, time-stamped on
    // the recording clock, and the focus the recording starts with.
    inspectorQueue_->async([inspector = inspector_, service = deps_.accessibility, focus = focus_,
                            knowable = focusKnowable_, start = options_.startUptime, terminal = terminal_,
                            terminalProgram = deps_.terminalProgram] {
        if (!inspector->isTrusted()) {
            knowable->store(2);
            return;
        }
        knowable->store(1);
        service->followFocus([inspector, focus, start, terminal, terminalProgram](const AccessibleElementRef& element,
                                                                                  double uptime) {
            if (!element)
                return;
            FocusRead read = readElement(*inspector, element, terminalProgram);
            // Only the terminal focused now is read for what it echoed.
            *terminal = read.terminal;
            focus->noteChange(uptime - start, std::move(read.info), read.processID, read.intoTerminal);
        });
        // Nothing waits on this read: the search may take its time in a
        // window whose application answers slowly (else the first keys of
        // the recording would have no field).
        FocusRead initial = readFocus(*inspector, *service, true, terminalProgram);
        if (initial.terminal)
            *terminal = initial.terminal;
        if (initial.info)
            focus->noteChange(0, std::move(initial.info), initial.processID, initial.intoTerminal);
    }, true);
}

void InputTracker::start()
{
    if (started_)
        return;
    started_ = true;
    followFocus();
    if (!deps_.input)
        return;
    const bool running = deps_.input->start([this](const RawInputEvent& event) {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(event);
        if (!deliveryPosted_) {
            deliveryPosted_ = true;
            QMetaObject::invokeMethod(this, [this] { deliverPending(); }, Qt::QueuedConnection);
        }
    });
    if (!running)
        return;
    capturesKeyboard_ = deps_.input->capturesKeyboard();
    hoverTimer_.start();
}

void InputTracker::deliverPending()
{
    std::deque<RawInputEvent> batch;
    {
        std::lock_guard lock(pendingMutex_);
        batch.swap(pending_);
        deliveryPosted_ = false;
    }
    for (const auto& event : batch)
        handle(event);
}

void InputTracker::append(TimelineEvent event)
{
    events_.push_back(std::move(event));
}

void InputTracker::lookUpRest()
{
    const std::size_t rest = restCount_++;
    rest_ = rest;
    restPoint_ = rawMovePoint_;
    inspectorQueue_->async([rest, x = rawMovePoint_.x, y = rawMovePoint_.y, inspector = inspector_, resolved = resolved_,
                            windowIDAt = deps_.windowIDAt, delay = lookupDelay_, clock = &clock_,
                            start = options_.startUptime, queued = std::chrono::steady_clock::now()] {
        // How far behind the look-up thread runs: focus changes are heard as late.
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - queued).count();
        if (waited > delay->load())
            delay->store(waited);
        ResolvedElements::Rest found;
        found.readAt = clock->now() - start;
        found.window = windowIDAt ? windowIDAt(x, y) : 0;
        // An application left alone since an earlier read timed out (the
        // focus read after a press, on a loaded machine) is asked again: the
        // press that follows may need this read.
        found.element = lookUpPoint(*inspector, x, y, nullptr, &found.identity);
        resolved->storeRest(rest, std::move(found));
    });
}

void InputTracker::appendWithLookup(TimelineEvent event, double x, double y, bool focused, std::uint32_t pressedWindow,
                                    bool pressedPopup, std::optional<std::size_t> previousPress)
{
    const std::size_t index = events_.size();
    const NormalizedPoint location = event.location;
    const bool press = event.kind == TimelineEvent::Kind::down;
    const double time = event.time;
    // When the pointer came to the spot (see pressArrivals_).
    const double arrived =
        press && rawMoveTime_ >= 0 ? rawMoveTime_ - kArrivalSlack : -std::numeric_limits<double>::infinity();
    // The rest look-up of the same spot: a hover there is what it found, and
    // a press there may need it (see takeRestElement).
    std::optional<std::size_t> rest;
    if (rest_ && !focused && std::abs(restPoint_.x - x) <= 1 && std::abs(restPoint_.y - y) <= 1)
        rest = rest_;
    const bool hover = event.kind == TimelineEvent::Kind::hover && event.gesture == HoverGesture::rest;
    if (hover && rest) {
        append(std::move(event));
        inspectorQueue_->async([index, rest = *rest, resolved = resolved_] {
            auto found = resolved->rest(rest);
            const bool known = found && found->element;
            resolved->storeSource(index, known ? "lookup" : "none");
            if (known)
                resolved->store(index, std::move(*found->element));
        });
        return;
    }
    if (!press)
        rest.reset();
    if (rest)
        pressRests_[index] = PressRest{*rest, pressedWindow};
    if (!press)
        pressedWindow = 0;
    append(std::move(event));
    // The look-up, and the window-list description used when element look-ups
    // are not possible, run on the queue: neither may hold up this thread.
    // After a press, the focus as it then stands is read too: it tells where
    // typing goes when the press moved no focus.
    inspectorQueue_->async([x, y, focused, index, press, time, inspector = inspector_, resolved = resolved_,
                            focus = focus_, knowable = focusKnowable_, clock = &clock_,
                            start = options_.startUptime, windows = deps_.windowList,
                            bounds = options_.displayBounds, ownPID = deps_.ownProcessID,
                            delay = lookupDelay_, queued = std::chrono::steady_clock::now(),
                            service = deps_.accessibility, terminal = terminal_, terminalProgram = deps_.terminalProgram,
                            rest, windowIDAt = deps_.windowIDAt,
                            pressedWindow, pressedPopup, previousPress, location, arrived] {
        // How far behind the look-up thread runs: focus changes are heard as late.
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - queued).count();
        if (waited > delay->load())
            delay->store(waited);
        // The window list describes what the bus does not: every window
        // without accessibility, and an application not on the bus (a GTK 2
        // program, xterm): its window, title and application at least.
        const auto fallback = [&]() -> std::optional<UIElementInfo> {
            if (focused || !windows)
                return std::nullopt;
            return windowListElement(x, y, bounds, windows->onScreenWindows(), ownPID);
        };
        const std::uint32_t window = (rest || pressedWindow) && windowIDAt ? windowIDAt(x, y) : 0;
        resolveElement(x, y, focused, *inspector, fallback, *resolved, index);
        // The answer holds what the point showed at some moment up to now.
        resolved->storeReadTime(index, clock->now() - start);
        // The option an open list marks as chosen once the click closed it,
        // read after the toolkit has handled the click; while the focus
        // still lies in the list, it has not yet: asked again for up to a
        // second. Stored as the press's element when found.
        // A press on the open list itself: the option highlighted under the
        // pointer then (a browser's list closes before marking the option
        // chosen, the old one still marked a moment longer) is asked for
        // until the opener marks it, within the same second; after that
        // what the opener marks stands.
        const auto readListChoice = [&](const UIElementInfo* pressedOpener) {
            const bool realTime = clock == &UptimeClock::system();
            const double wait = start + time + kFocusSettle - clock->now();
            if (wait > 0 && realTime)
                std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, kFocusSettle)));
            std::optional<std::string> highlighted;
            // Without the highlight heard (a loaded browser tells of it
            // late), the option the list focused as it opened, before the
            // pointer came, is the one its opener marked before the click:
            // marked still, it is waited on to change, within the same
            // second; marked after that, it was chosen again. With neither
            // heard, what the opener marks first may be the option it showed
            // before: what it marks at the end of that second stands.
            std::optional<std::string> shownAsOpened;
            if (!pressedOpener) {
                if (auto item = focus->menuItemAt(time, location, 0.1, true, false, arrived))
                    highlighted = item->label();
                else if (auto opened = focus->menuItemAt(time, location, 0.1, true, false); opened && !opened->frame)
                    shownAsOpened = opened->label();
            }
            constexpr int kListReads = 10;
            std::optional<UIElementInfo> chosen;
            for (int read = 1;; ++read) {
                ListChoice choice = choiceOfFocusedList(*inspector, *service, start + time, pressedOpener);
                if (choice.chosen)
                    chosen = std::move(choice.chosen);
                const bool settled = chosen
                                     && (choice.told || pressedOpener
                                         || (highlighted    ? chosen->label() == highlighted
                                             : shownAsOpened ? chosen->label() != shownAsOpened
                                                             : false));
                if (settled || (!chosen && !choice.listFocused) || read == kListReads)
                    break;
                if (realTime)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (chosen) {
                resolved->store(index, std::move(*chosen));
                resolved->storeSource(index, "focus");
            }
        };
        // Another window lies under the point than the one pressed: the
        // click took its window down (or opened one over the spot) before
        // the point was read, and what was found there is not what the press
        // touched. No name is better than a wrong one: the read at rest, the
        // focus change the press made or the item it highlighted tell.
        // A press on a control that opens a list (not on a pop-up itself)
        // finds that control when the list, a window over the spot, is left
        // out of the accessibility tree (Qt): the window is the list it opened.
        const auto foundOpener = [&] {
            const auto found = resolved->element(index);
            return !pressedPopup && found && found->opensPopup.value_or(false);
        };
        if (pressedWindow && window && window != pressedWindow && resolved->source(index) != "focus"
            && !foundOpener()) {
            resolved->forget(index);
            resolved->storeSource(index, "none");
            // The pop-up pressed may have been an open list the click chose
            // from: its opener, focused again, tells the choice once the
            // toolkit has handled the click. (A dialog is no pop-up: the
            // focus it gives back says nothing of its own button.)
            if (press && pressedPopup && service)
                readListChoice(nullptr);
        }
        // A press on a pop-up whose look-up, made while it still showed,
        // read only what lies beneath it, an option without its name, or
        // one without a box: a browser answers a point on its open list with
        // the page under it, with an option it is taking down, or (Firefox,
        // whose options have no boxes) with the option its list has focused,
        // which follows the pointer only once the browser has handled its
        // coming: an instant click finds the option the list opened on. When
        // the list's opener has the focus again with another option marked,
        // the option is the choice.
        if (press && pressedPopup && service && resolved->source(index) != "focus"
            && (!window || window == pressedWindow)) {
            const auto found = resolved->element(index);
            const std::string role = found ? found->role.value_or("") : "";
            const bool nameless = !found || !found->label();
            const bool beneath = role.empty() || role == "AXWebArea" || role == "AXWindow"
                                 || ((role == "AXGroup" || role == "AXUnknown") && nameless)
                                 || ((role == "AXMenuItem" || role == "AXListItem") && (nameless || !found->frame));
            if (beneath)
                readListChoice(nullptr);
        }
        // An instant click on an open list's option, read only once the list
        // had closed (the input thread, too, saw what lies beneath: a page, or
        // the tab bar a Qt list covered): the look-up found that. When the
        // press before it opened a list there, and that opener has the focus
        // again with another option marked, the option is the choice.
        if (press && previousPress && service && resolved->source(index) != "focus") {
            const auto found = resolved->element(index);
            const std::string role = found ? found->role.value_or("") : "";
            const bool option = (role == "AXMenuItem" || role == "AXListItem") && found->label();
            const auto opener = option ? std::nullopt : resolved->element(*previousPress);
            if (opener && opener->role == "AXPopUpButton" && opener->opensPopup.value_or(false) && opener->frame
                && opener->label()) {
                // Where its list opens: over, below or above it, about as wide.
                const NormalizedRect& f = *opener->frame;
                const bool inItsList = location.x >= f.x - f.width / 4 && location.x <= f.x + f.width * 1.5
                                       && location.y >= f.y - 14 * f.height && location.y <= f.y + 15 * f.height;
                if (inItsList)
                    readListChoice(&*opener);
            }
        }
        if (rest)
            takeRestElement(*resolved, index, *rest, window, time, pressedWindow);
        // A focus change heard since the press already tells where typing
        // went (a read after it would be passed over): on a busy thread the
        // read only holds up the look-ups behind it.
        if (press && knowable->load() == 1 && !focus->changedAfter(time)) {
            // Read once the toolkit has handled the press, not before.
            const double wait = start + time + kFocusSettle - clock->now();
            if (wait > 0 && clock == &UptimeClock::system())
                std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, kFocusSettle)));
            FocusRead read = service ? readFocus(*inspector, *service, false, terminalProgram) : FocusRead{};
            *terminal = read.terminal;
            focus->noteAfterClick(time, clock->now() - start, std::move(read.info), read.processID, read.intoTerminal);
        }
    }, focused);
}

void InputTracker::handle(const RawInputEvent& event)
{
    if (stopped_)
        return;
    const double now = event.uptime - options_.startUptime;
    if (now < 0)
        return;
    followFocus();
    const NormalizedPoint location = normalized(event.x, event.y);
    // Only the right button is a right click: on this desktop a click with
    // Ctrl held is a click (it adds to a selection, opens a link in a new tab).
    auto buttonRule = [&] { return event.button; };

    switch (event.type) {
    case RawInputEvent::Type::mouseDown: {
        ++buttonsDown_;
        hoverPending_ = false;
        if (event.button == MouseButton::left) {
            dragDownIndex_ = events_.size();
            dragPath_ = {{now, PointerPoint{event.x, event.y}}};
        } else {
            dragDownIndex_.reset();
            dragPath_.clear();
        }
        TimelineEvent down;
        down.kind = TimelineEvent::Kind::down;
        down.time = now;
        down.location = location;
        down.button = buttonRule();
        down.clickCount = clicks_.press(event.button, now, location);
        // Ctrl or Shift held with a click changes what it does (it adds to a
        // selection, opens a link in a new tab): the step says so.
        if (const std::string held = KeyClassifier::modifierPrefix(event.modifiers & carbon::all); !held.empty())
            down.modifiers = held;
        lastCause_ = FocusTimeline::Cause::click;
        lastCauseTime_ = now;
        causeTimes_.push_back(now);
        readTerminalAfter(now);
        // The window pressed, read with the press by a source that can, else
        // asked now: an instant click (a touchpad's tap) may take it down (a
        // dialog's OK, a menu's item) before the look-up runs.
        PressedWindow pressed;
        if (event.pressedWindow) {
            pressed = *event.pressedWindow;
        } else {
            if (deps_.pressedWindowAt)
                pressed.window = deps_.pressedWindowAt(event.x, event.y);
            if (down.button == MouseButton::left && deps_.popupAt)
                pressed.popup = deps_.popupAt(event.x, event.y);
        }
        if (down.button == MouseButton::left && pressed.popup)
            pressesOnPopups_.push_back(events_.size());
        else if (down.button == MouseButton::left && event.pressedWindow)
            pressesOffPopups_.push_back(events_.size());
        std::optional<std::size_t> previousPress;
        if (down.button == MouseButton::left) {
            previousPress = lastLeftPress_;
            lastLeftPress_ = events_.size();
            if (rawMoveTime_ >= 0)
                pressArrivals_[events_.size()] = rawMoveTime_;
        }
        appendWithLookup(std::move(down), event.x, event.y, false, pressed.window, pressed.popup, previousPress);
        break;
    }
    case RawInputEvent::Type::mouseUp: {
        buttonsDown_ = std::max(buttonsDown_ - 1, 0);
        rest_.reset(); // a rest serves the one press after it
        TimelineEvent up;
        up.kind = TimelineEvent::Kind::up;
        up.time = now;
        up.location = location;
        up.button = buttonRule();
        append(std::move(up));
        if (event.button == MouseButton::left)
            finishDrag(now);
        break;
    }
    case RawInputEvent::Type::mouseMoved:
        // A move that goes nowhere (a device's motion that rounds to the
        // pixel the pointer is on, a synthetic move to where it stands) is
        // no arrival: the pointer rests on.
        if (rawMoveTime_ >= 0 && event.x == rawMovePoint_.x && event.y == rawMovePoint_.y)
            break;
        if (rest_ && (event.x != restPoint_.x || event.y != restPoint_.y))
            rest_.reset();
        rawMoveTime_ = now;
        rawMovePoint_ = {event.x, event.y};
        hoverPending_ = true;
        moveRule(event, now, location);
        break;
    case RawInputEvent::Type::mouseDragged:
        rest_.reset();
        if (event.button == MouseButton::left && dragDownIndex_) {
            const PointerPoint point{event.x, event.y};
            if (dragPath_.empty()
                || std::hypot(point.x - dragPath_.back().second.x, point.y - dragPath_.back().second.y) >= kDragPathSpacing)
                dragPath_.emplace_back(now, point);
        }
        moveRule(event, now, location);
        break;
    case RawInputEvent::Type::keyDown: {
        const RecordingShortcutKey shortcut = deps_.recordingShortcut ? deps_.recordingShortcut() : RecordingShortcutKey{};
        auto info = KeyClassifier::classify(event.key, shortcut);
        if (!info)
            break;
        TimelineEvent key;
        key.kind = TimelineEvent::Kind::key;
        key.time = now;
        key.location = location;
        key.key = std::move(*info);
        // The key's element is the focus at its time, taken from the focus
        // timeline when the tracker stops; the last input that may have moved
        // the focus decides how long a change may lag behind.
        KeyContext context{events_.size(), lastCause_, lastCauseTime_, event.focusReported,
                           event.focusProcessID, event.keyboardGrabbed, std::nullopt};
        if (event.focusReported && event.focusProcessID)
            context.terminalWindow = terminalWindowOf(*event.focusProcessID, now);
        keyContexts_.push_back(std::move(context));
        if (key.key->kind != KeyInfo::Kind::text) {
            lastCause_ = key.key->keyCode == kTabKeyCode ? FocusTimeline::Cause::tab : FocusTimeline::Cause::maybe;
            lastCauseTime_ = now;
            causeTimes_.push_back(now);
            readTerminalAfter(now);
        } else {
            // What a terminal shows as the first key of a line comes: the
            // prompt it answers (a password prompt hides the line).
            if (lastTextKeyTime_ < (lastCause_ ? lastCauseTime_ : 0) || lastTextKeyTime_ < 0)
                readTerminalAfter(now);
            lastTextKeyTime_ = now;
        }
        append(std::move(key));
        break;
    }
    case RawInputEvent::Type::scrollWheel: {
        if (event.scrollDX == 0 && event.scrollDY == 0)
            break;
        hoverPending_ = false;
        TimelineEvent scroll;
        scroll.kind = TimelineEvent::Kind::scroll;
        scroll.time = now;
        scroll.location = location;
        scroll.scrollDX = event.scrollDX;
        scroll.scrollDY = event.scrollDY;
        if (now - lastScrollTime_ > kScrollBurstGap)
            appendWithLookup(std::move(scroll), event.x, event.y, false);
        else
            append(std::move(scroll));
        lastScrollTime_ = now;
        break;
    }
    }
}

std::optional<UIElementInfo> InputTracker::terminalWindowOf(std::int64_t processID, double now)
{
    constexpr double kAskedAgainAfter = 1.0; // seconds: a window's place and title change
    if (!deps_.terminalWindow)
        return std::nullopt;
    auto asked = terminalWindows_.find(processID);
    if (asked != terminalWindows_.end() && (!asked->second.window || now - asked->second.at < kAskedAgainAfter))
        return asked->second.window;
    std::optional<UIElementInfo> described;
    if (const auto window = deps_.terminalWindow(processID)) {
        UIElementInfo read;
        read.windowTitle = window->title;
        const NormalizedPoint origin = normalized(window->screen.x, window->screen.y);
        const auto& b = options_.displayBounds;
        if (b.width > 0 && b.height > 0 && window->screen.width > 0 && window->screen.height > 0)
            read.windowFrame = NormalizedRect{origin.x, origin.y, window->screen.width / b.width,
                                              window->screen.height / b.height};
        read.appName = window->application.name;
        read.bundleID = window->application.bundleID;
        const auto frame = read.windowFrame;
        described = terminalDescription(std::move(read), frame);
    }
    terminalWindows_[processID] = AskedTerminal{now, described};
    return described;
}

void InputTracker::moveRule(const RawInputEvent& event, double now, const NormalizedPoint& location)
{
    if (lastMovePoint_ && now - lastMoveTime_ < kMoveInterval
        && std::hypot(location.x - lastMovePoint_->x, location.y - lastMovePoint_->y) < kMoveDistance)
        return;
    lastMoveTime_ = now;
    lastMovePoint_ = location;
    TimelineEvent move;
    move.kind = event.type == RawInputEvent::Type::mouseMoved ? TimelineEvent::Kind::move : TimelineEvent::Kind::drag;
    move.time = now;
    move.location = location;
    append(std::move(move));
}

void InputTracker::finishDrag(double upTime)
{
    if (dragDownIndex_ && *dragDownIndex_ < events_.size()) {
        std::vector<PointerPoint> points;
        points.reserve(dragPath_.size());
        for (const auto& entry : dragPath_)
            points.push_back(entry.second);
        if (const auto circle = circleBounds(points)) {
            events_[*dragDownIndex_].gesture = HoverGesture::circle;
            events_.back().gesture = HoverGesture::circle;
            const double cx = circle->x + circle->width / 2;
            const double cy = circle->y + circle->height / 2;
            const NormalizedPoint centre = normalized(cx, cy);
            if (insideUnit(centre)) {
                const auto& b = options_.displayBounds;
                const NormalizedPoint origin = normalized(circle->x, circle->y);
                TimelineEvent hover;
                hover.kind = TimelineEvent::Kind::hover;
                hover.time = upTime;
                hover.location = centre;
                hover.gesture = HoverGesture::circle;
                hover.area = NormalizedRect{origin.x, origin.y, circle->width / b.width, circle->height / b.height};
                hover.gestureStart = dragPath_.empty() ? upTime : dragPath_.front().first;
                appendWithLookup(std::move(hover), cx, cy, false);
            }
        }
    }
    dragDownIndex_.reset();
    dragPath_.clear();
}

void InputTracker::checkHover()
{
    if (stopped_ || !hoverPending_ || buttonsDown_ != 0)
        return;
    const double now = clock_.now() - options_.startUptime;
    const NormalizedPoint point = normalized(rawMovePoint_.x, rawMovePoint_.y);
    if (!rest_ && now - rawMoveTime_ >= kLookupRest && insideUnit(point))
        lookUpRest();
    if (now - rawMoveTime_ < restDelay_)
        return;
    hoverPending_ = false;
    if (!insideUnit(point))
        return;
    TimelineEvent hover;
    hover.kind = TimelineEvent::Kind::hover;
    hover.time = now;
    hover.location = point;
    hover.gesture = HoverGesture::rest;
    hover.pointingCursor = deps_.pointingCursor ? deps_.pointingCursor() : std::nullopt;
    appendWithLookup(std::move(hover), rawMovePoint_.x, rawMovePoint_.y, false);
}

std::vector<TimelineEvent> InputTracker::stop()
{
    if (!stopped_) {
        hoverTimer_.stop();
        if (deps_.input) {
            deps_.input->stop();
            // Events read before the source stopped still belong to the recording.
            deliverPending();
        }
        stopped_ = true;
        // Everything below waits on the accessibility thread at most
        // `lookupWaitLimit` in all, half as long again for a thread measured
        // that far behind; one measured seconds behind (a loaded machine,
        // where every read is slow) gets twice the delay measured, four
        // seconds at most, lest the last clicks lose the elements their
        // look-ups, still queued, would find. The stop runs off the
        // interface thread, and never hangs on an application.
        constexpr double kFarBehind = 1.0;
        constexpr double kLongestWaitBehind = 4.0;
        const double delay = lookupDelay_->load();
        const double waitLimit = deps_.lookupWaitLimit
                                 + (delay >= kFarBehind ? std::min(kLongestWaitBehind, 2 * delay)
                                                        : std::min(deps_.lookupWaitLimit / 2, delay));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitLimit);
        if (followingFocus_) {
            // The focus change made by the last click or key may still be on
            // its way; it is waited for a moment at most.
            // So may a change heard late after the last key typed.
            if ((lastCause_ || lastTextKeyTime_ >= 0) && &clock_ == &UptimeClock::system()) {
                const double last = std::max(lastCause_ ? lastCauseTime_ : -1.0, lastTextKeyTime_);
                const double due = options_.startUptime + last + deps_.focusWait;
                const double left = std::min({due - clock_.now(), deps_.focusWait, deps_.lookupWaitLimit / 2});
                if (left > 0)
                    std::this_thread::sleep_for(std::chrono::duration<double>(left));
            }
            // What a terminal typed into last shows now tells what it echoed.
            readTerminalAfter(std::numeric_limits<double>::max());
            // Every focus signal that reached this process before the stop
            // is told before the focus is no longer followed: a loaded
            // accessibility thread gets to its signals only after the
            // look-ups queued, and the item a click chose from a menu that
            // closed may be known from nothing else.
            const double stopAt = clock_.now();
            while (std::chrono::steady_clock::now() < deadline) {
                const auto told = deps_.accessibility->focusToldUntil(options_.startUptime, clock_.now());
                if (!told || *told >= stopAt)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // After every look-up queued so far, in order: the changes heard meanwhile still count.
            inspectorQueue_->async([service = deps_.accessibility] { service->followFocus(nullptr); });
        }
        timelineComplete_ = inspectorQueue_->drain(
            std::max(0.0, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count()));
        // A look-up thread that did not catch up may still have heard every
        // focus change: the service tells whether any signal is still waiting.
        if (!timelineComplete_ && followingFocus_) {
            if (auto told = deps_.accessibility->focusToldUntil(options_.startUptime, clock_.now()))
                focusToldUntil_ = *told - options_.startUptime;
        }
        for (auto& [index, info] : resolved_->snapshot()) {
            if (index < events_.size())
                events_[index].element = std::move(info);
        }
        for (auto& [index, source] : resolved_->sources()) {
            if (index < events_.size())
                events_[index].elementSource = std::move(source);
        }
        const std::optional<std::string> own = deps_.ownBundleID ? deps_.ownBundleID() : std::nullopt;
        evidence_ = gatherEvidence(own);
        preferReadsAtRest();
        preferControlsFocusedByPress();
        resolveMenuClicks();
        nameButtonsAsPressed();
        markChangedControls();
        resolveKeys();
        maskPrivateTyping(events_);
        // The evidence keeps typed text only as the passes decided it.
        for (std::size_t index = 0; index < evidence_->events.size() && index < events_.size(); ++index)
            if (evidence_->events[index].key && events_[index].key)
                evidence_->events[index].key->text = events_[index].key->text;
    }
    const std::optional<std::string>& own = evidence_->ownBundleID;
    const std::vector<std::size_t> kept = keptOwnAndForeignEvents(events_, own, options_.onlyBundleID);
    if (!unconfirmed_.empty())
        gatherTypingToConfirm(kept);
    std::vector<TimelineEvent> out;
    out.reserve(kept.size());
    for (const std::size_t index : kept)
        out.push_back(events_[index]);
    if (!keptEvidence_) {
        keptEvidence_ = true;
        keepCaptureEvidenceIfAsked(*evidence_, out);
    }
    return out;
}

CaptureEvidence InputTracker::gatherEvidence(const std::optional<std::string>& ownBundleID) const
{
    constexpr double kBeforePress = 0.1; // (see markChangedControls)
    CaptureEvidence e;
    e.events = events_;
    e.readTimes = resolved_->readTimes();
    e.identities = resolved_->identities();
    e.rests = resolved_->rests();
    e.pressRests = pressRests_;
    e.pressesOnPopups = pressesOnPopups_;
    e.pressesOffPopups = pressesOffPopups_;
    e.pressArrivals = pressArrivals_;
    e.focus = focus_->notes();
    e.keys = keyContexts_;
    e.causeTimes = causeTimes_;
    e.accessibility = deps_.accessibility != nullptr;
    e.focusKnowable = focusKnowable_->load();
    e.timelineComplete = timelineComplete_;
    e.focusToldUntil = focusToldUntil_;
    e.lookupDelay = lookupDelay_->load();
    e.focusWait = deps_.focusWait;
    e.focusLag = deps_.focusLag;
    e.ownBundleID = ownBundleID;
    e.onlyBundleID = options_.onlyBundleID;
    const double start = options_.startUptime;
    if (deps_.accessibility && !events_.empty()) {
        for (auto& [object, names] : deps_.accessibility->namesToldSince(start + events_.front().time)) {
            for (ToldName& name : names)
                name.time -= start;
            e.toldNames.emplace(object, std::move(names));
        }
        // What each left press's control told, for every control read for it.
        for (std::size_t index = 0; index < events_.size(); ++index) {
            const TimelineEvent& press = events_[index];
            if (press.kind != TimelineEvent::Kind::down || press.button != MouseButton::left)
                continue;
            std::set<std::string> identities;
            if (auto found = e.identities.find(index); found != e.identities.end() && !found->second.empty())
                identities.insert(found->second);
            if (auto rest = pressRests_.find(index); rest != pressRests_.end())
                if (auto atRest = e.rests.find(rest->second.rest); atRest != e.rests.end() && !atRest->second.identity.empty())
                    identities.insert(atRest->second.identity);
            const double from = start + press.time - kBeforePress;
            const double until = start + effectsUntil(events_, index);
            for (const std::string& identity : identities)
                e.controlChanges[index][identity] =
                    ControlChange{deps_.accessibility->controlChanged(identity, from, until),
                                  deps_.accessibility->textChanged(identity, from, until),
                                  deps_.accessibility->controlTurned(identity, from, until)};
        }
    }
    // Whether each key's window and each focused element's process are one application's.
    std::set<std::int64_t> windowProcesses;
    for (const KeyContext& key : keyContexts_)
        if (key.focusReported && key.focusProcessID)
            windowProcesses.insert(*key.focusProcessID);
    std::set<std::int64_t> elementProcesses;
    for (const auto& change : e.focus.changes)
        if (change.processID)
            elementProcesses.insert(*change.processID);
    for (const auto& read : e.focus.reads)
        if (read.processID)
            elementProcesses.insert(*read.processID);
    for (const std::int64_t window : windowProcesses)
        for (const std::int64_t element : elementProcesses)
            if (sameApplication(window, element))
                e.sameApplications.emplace_back(window, element);
    return e;
}

void InputTracker::gatherTypingToConfirm(const std::vector<std::size_t>& kept)
{
    // A key the sign-in rules hide whatever its field stays hidden: the
    // rules are asked with a stand-in for what was typed.
    std::vector<TimelineEvent> probe = events_;
    for (const auto& [index, text] : unconfirmed_)
        if (index < probe.size() && probe[index].key)
            probe[index].key->text = "x";
    maskPrivateTyping(probe);
    auto confirmable = [&](std::size_t index) {
        return unconfirmed_.count(index) && index < probe.size() && probe[index].key && probe[index].key->text == "x";
    };
    // Runs of such keys with no other key nor press between them, each with
    // the input before it: whether it begins a line (after Enter, a press
    // or nothing) or goes on with one (after Backspace, an arrow).
    std::optional<TypingToConfirm> run;
    auto close = [&](double nextInput) {
        if (run) {
            run->nextInputTime = nextInput;
            toConfirm_.push_back(std::move(*run));
            run.reset();
        }
    };
    double previousInput = -std::numeric_limits<double>::infinity();
    bool lineBegins = true;
    for (std::size_t position = 0; position < kept.size(); ++position) {
        const std::size_t index = kept[position];
        const TimelineEvent& event = events_[index];
        if (event.kind == TimelineEvent::Kind::key && confirmable(index)) {
            if (!run) {
                run.emplace();
                run->firstKeyTime = event.time;
                run->previousInputTime = previousInput;
                run->startsLine = lineBegins;
            }
            run->events.push_back(position);
            run->texts.push_back(unconfirmed_.at(index));
            run->lastKeyTime = event.time;
        } else if (event.kind == TimelineEvent::Kind::key || event.kind == TimelineEvent::Kind::down) {
            close(event.time);
        }
        if (event.kind == TimelineEvent::Kind::key || event.kind == TimelineEvent::Kind::down) {
            previousInput = event.time;
            const bool enter = event.key && event.key->kind == KeyInfo::Kind::special && event.key->text == "Enter";
            lineBegins = event.kind == TimelineEvent::Kind::down || enter;
        }
    }
    close(std::numeric_limits<double>::infinity());
    unconfirmed_.clear();
}

void InputTracker::preferReadsAtRest()
{
    // A look-up that answered only once the button was up may see what
    // the click made there (a popover slid to its submenu, a page that went
    // on, a list that closed): the control read under the resting pointer
    // before the press, at the same spot, is the one pressed. The same
    // control read again keeps the later read (its state after the click).
    // A look-up that never answered (the stop gave up on a look-up thread a
    // slow application held up) gives way to it too: it is all there is.
    for (const auto& [index, pressRest] : pressRests_) {
        if (index >= events_.size())
            continue;
        TimelineEvent& press = events_[index];
        if (press.elementSource == "rest" || press.elementSource == "focus")
            continue;
        const auto up = std::find_if(events_.begin() + static_cast<std::ptrdiff_t>(index) + 1, events_.end(),
                                     [&press](const TimelineEvent& e) {
                                         return e.kind == TimelineEvent::Kind::up && e.button == press.button;
                                     });
        const auto readAt = resolved_->readTime(index);
        if (up == events_.end() || (readAt && *readAt <= up->time))
            continue;
        auto rest = resolved_->rest(pressRest.rest);
        if (!rest || !rest->element || !rest->element->role || *rest->element->role == "AXWindow"
            || !restTellsPress(*rest, press.time, pressRest.pressedWindow))
            continue;
        if (press.element && sameControl(*press.element, *rest->element))
            continue;
        press.element = std::move(*rest->element);
        press.elementSource = "rest";
    }
}

void InputTracker::markChangedControls()
{
    // A press whose control its application then told changed (a check box
    // ticked, a switch turned, a slider or spin button moved) did what it is
    // for, whatever the frames show: the tick of a small check box, or a
    // change a busy application draws late, can be too little or too late
    // for them. A
    // change counts from just before the press (a toolkit may change the
    // state as the button goes down) to the next press or key, and only for
    // the control the press's own look-up (or the read at rest that stands
    // for it) found.
    constexpr double kBeforePress = 0.1;
    if (!deps_.accessibility)
        return;
    for (std::size_t index = 0; index < events_.size(); ++index) {
        TimelineEvent& press = events_[index];
        if (press.kind != TimelineEvent::Kind::down || press.button != MouseButton::left || !press.element)
            continue;
        std::optional<std::string> identity;
        if (press.elementSource == "lookup") {
            identity = resolved_->identity(index);
        } else if (press.elementSource == "rest") {
            if (auto rest = pressRests_.find(index); rest != pressRests_.end())
                if (auto atRest = resolved_->rest(rest->second.rest))
                    identity = atRest->identity;
        }
        if (!identity || identity->empty())
            continue;
        const double until = effectsUntil(events_, index);
        const double start = options_.startUptime;
        const double from = start + press.time - kBeforePress;
        // A spin button's arrows step its value: GTK 4 tells only the text
        // it then shows. (A text field's text is changed by typing, not by
        // the click.)
        const bool spin = press.element->role == "AXIncrementor";
        if (deps_.accessibility->controlChanged(*identity, from, start + until)
            || (spin && deps_.accessibility->textChanged(*identity, from, start + until)))
            press.controlChanged = true;
        if (const auto on = deps_.accessibility->controlTurned(*identity, from, start + until))
            press.turnedOn = on;
    }
}

void InputTracker::nameButtonsAsPressed()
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
    if (!deps_.accessibility)
        return;
    const double start = options_.startUptime;
    std::optional<std::map<std::string, std::vector<ToldName>>> told;
    for (std::size_t index = 0; index < events_.size(); ++index) {
        TimelineEvent& press = events_[index];
        if (press.kind != TimelineEvent::Kind::down || press.button != MouseButton::left || !press.element
            || !press.element->title || (press.elementSource != "lookup" && press.elementSource != "focus"))
            continue;
        const std::string role = press.element->role.value_or("");
        if (role != "AXButton" && role != "AXPopUpButton")
            continue;
        std::optional<std::string> identity;
        if (press.elementSource == "lookup") {
            identity = resolved_->identity(index);
            if (!identity || identity->empty())
                continue;
        }
        const double until = effectsUntil(events_, index);
        if (!told)
            told = deps_.accessibility->namesToldSince(start + events_.front().time);
        const double pressed = start + press.time;
        const std::string read = nameKey(*press.element->title);
        // The objects told the name read after the press, and the names
        // each was last told before it (a button's label is told with it).
        std::set<std::string> before;
        std::optional<std::string> asPressed;
        int candidates = 0;
        int toldBefore = 0;
        for (const auto& [object, names] : *told) {
            if (identity && object != *identity)
                continue;
            const bool toldAsRead = std::any_of(names.begin(), names.end(), [&](const ToldName& n) {
                return n.time >= pressed && n.time <= start + until && nameKey(n.name) == read;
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
}

void InputTracker::preferControlsFocusedByPress()
{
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
    for (std::size_t index = 0; index < events_.size(); ++index) {
        TimelineEvent& press = events_[index];
        if (press.kind != TimelineEvent::Kind::down || press.button != MouseButton::left || press.elementSource == "rest"
            || press.elementSource == "focus")
            continue;
        const auto up = std::find_if(events_.begin() + static_cast<std::ptrdiff_t>(index) + 1, events_.end(),
                                     [&press](const TimelineEvent& e) {
                                         return e.kind == TimelineEvent::Kind::up && e.button == press.button;
                                     });
        if (up == events_.end())
            continue;
        const bool onPopup = std::find(pressesOnPopups_.begin(), pressesOnPopups_.end(), index) != pressesOnPopups_.end();
        const auto readAt = resolved_->readTime(index);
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
            const auto changes = focus_->focusedDuringPress(press.time, until);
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
}

void InputTracker::resolveMenuClicks()
{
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
    for (std::size_t index = 0; index < events_.size(); ++index) {
        TimelineEvent& event = events_[index];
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
        const bool onPopup = std::find(pressesOnPopups_.begin(), pressesOnPopups_.end(), index) != pressesOnPopups_.end();
        const bool onlyAWindow = (role.empty() || role == "AXWindow" || onPopup) && event.button == MouseButton::left;
        // A press nothing was found for may have chosen from a list whose
        // options have no box (Firefox leaves its open drop-down lists out of
        // the tree): the option highlighted is the choice.
        const bool nothingFound = (!event.element || namelessItem) && event.button == MouseButton::left;
        // So may an open list's item (Qt keeps its open lists out of the tree's windows).
        const auto arrival = pressArrivals_.find(index);
        const double arrived =
            arrival != pressArrivals_.end() ? arrival->second - kArrivalSlack : -std::numeric_limits<double>::infinity();
        auto item = focus_->menuItemAt(event.time, event.location, onlyAWindow ? kLateHighlight : 0.1, nothingFound,
                                       onlyAWindow || nothingFound, arrived);
        if (!item)
            continue;
        // A press the display server placed on no pop-up cannot have chosen
        // from a menu's list: the list opened with it, its current item under
        // the pointer (GTK 3 opens a drop-down list over its opener). What
        // the look-up found stands, or nothing does. (A popover is drawn
        // inside its window: its items lie on no pop-up.)
        const bool offPopup =
            std::find(pressesOffPopups_.begin(), pressesOffPopups_.end(), index) != pressesOffPopups_.end();
        if (offPopup && item->popupKind != "popover")
            continue;
        // A press that was not on a pop-up, where the pointer rested on a
        // control that opens a list: the list opened under the pointer with
        // its current item highlighted (a GTK 3 combo box). The press opened
        // the list; it chose nothing from it.
        if (!onPopup) {
            if (auto rest = pressRests_.find(index); rest != pressRests_.end()) {
                auto atRest = resolved_->rest(rest->second.rest);
                if (atRest && atRest->element && atRest->element->opensPopup.value_or(false)
                    && restTellsPress(*atRest, event.time, rest->second.pressedWindow)) {
                    event.element = std::move(*atRest->element);
                    event.elementSource = "rest";
                    continue;
                }
            }
        }
        event.element = std::move(item);
        event.elementSource = "focus";
    }
}

void InputTracker::readTerminalAfter(double time)
{
    if (!followingFocus_)
        return;
    // The text of the terminal typed into, once it has handled the keys
    // before this input; read only while typing went to a terminal.
    inspectorQueue_->async([terminal = terminal_, focus = focus_, time, clock = &clock_, start = options_.startUptime] {
        if (!*terminal)
            return;
        // A read the queue comes to late waits no more.
        const double wait = start + time + kFocusSettle - clock->now();
        if (wait > 0 && clock == &UptimeClock::system())
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, kFocusSettle)));
        if (auto text = (*terminal)->text("AXTerminalText"))
            focus->noteTerminalText(time, std::move(*text));
    });
}

void InputTracker::hideUnechoedTerminalTyping(const std::vector<bool>& intoTerminal)
{
    // A terminal shows what it echoes: a prompt that does not echo (a
    // password for sudo, ssh, read -s) shows nothing of what was typed. Each
    // run of typed keys into a terminal is kept only when the terminal's text,
    // read after the run, holds it; otherwise it becomes bullets. A prompt
    // for a secret shown as a line begins hides that line up to its Enter,
    // whatever was echoed.
    const auto isText = [&](std::size_t k) {
        const auto& context = keyContexts_[k];
        if (context.index >= events_.size())
            return false;
        const TimelineEvent& e = events_[context.index];
        return e.key && e.key->kind == KeyInfo::Kind::text;
    };
    bool secretLine = false;
    std::size_t i = 0;
    while (i < keyContexts_.size()) {
        if (keyContexts_[i].index >= events_.size()) {
            ++i;
            continue;
        }
        if (!isText(i)) {
            const auto& key = events_[keyContexts_[i].index].key;
            if (key && key->kind == KeyInfo::Kind::special && key->text == "Enter")
                secretLine = false;
            ++i;
            continue;
        }
        if (!intoTerminal[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::string run;
        while (end < keyContexts_.size() && isText(end) && intoTerminal[end]) {
            run += events_[keyContexts_[end].index].key->text;
            ++end;
        }
        const double first = events_[keyContexts_[i].index].time;
        const double last = events_[keyContexts_[end - 1].index].time;
        // What the terminal showed as the run began (read at its first key,
        // not after it: the prompt a command's output ends with is not the
        // command's), and after it.
        if (const auto before = focus_->terminalTextBetween(first, last); before && asksForSecret(*before, run))
            secretLine = true;
        const auto shown = focus_->terminalTextAfter(last);
        const std::size_t at = shown ? shown->find(run) : std::string::npos;
        if (at != std::string::npos && !secretLine) {
            // The line holding the echo asks for a secret ("Password: " and what was typed).
            const std::size_t lineStart = shown->rfind('\n', at);
            const std::size_t lineEnd = shown->find('\n', at);
            const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
            const std::size_t length = lineEnd == std::string::npos ? std::string::npos : lineEnd - from;
            secretLine = isSecretPrompt(std::string_view(*shown).substr(from, length), run);
        }
        const bool echoed = at != std::string::npos && !secretLine;
        if (!echoed) {
            for (std::size_t k = i; k < end; ++k) {
                TimelineEvent& e = events_[keyContexts_[k].index];
                // The text may have been read before the terminal drew the
                // keys (a busy terminal): the recorded screen may still show
                // them echoed (see typingToConfirm). A secret line stays hidden.
                if (!secretLine)
                    unconfirmed_[keyContexts_[k].index] = e.key->text;
                e.key->text = bullets(e.key->text);
            }
        }
        i = end;
    }
}

void InputTracker::resolveKeys()
{
    // A key is kept as typed only when it is known to have gone to a text
    // input that is not secret (see typedKeeping). Without a service nothing
    // is known of any element; a service that had not answered yet when the
    // tracker stopped leaves every key unknown.
    const bool blind = !deps_.accessibility || focusKnowable_->load() == 2;
    const double lag = std::max({deps_.focusWait, deps_.focusLag, lookupDelay_->load() + kFocusSettle});
    // A look-up thread that never caught up heard nothing after its last
    // note, unless the service told that no focus signal was left waiting.
    const double heardUntil = timelineComplete_ ? std::numeric_limits<double>::infinity()
                                                : std::max(focus_->lastNote(), focusToldUntil_.value_or(-1.0));
    std::vector<bool> intoTerminal(keyContexts_.size(), false);
    for (const TimelineEvent& event : events_)
        if (event.kind == TimelineEvent::Kind::down && event.element)
            focus_->notePressed(event.time, *event.element);
    for (std::size_t k = 0; k < keyContexts_.size(); ++k) {
        const KeyContext& context = keyContexts_[k];
        if (context.index >= events_.size())
            continue;
        TimelineEvent& event = events_[context.index];
        const bool text = event.key && event.key->kind == KeyInfo::Kind::text;
        KeyDestination destination;
        destination.grabbed = context.keyboardGrabbed;
        destination.windowOfATerminal = context.terminalWindow.has_value();
        std::optional<UIElementInfo> element;
        if (!blind) {
            const auto next = std::upper_bound(causeTimes_.begin(), causeTimes_.end(), event.time);
            const double nextCause = next == causeTimes_.end() ? std::numeric_limits<double>::infinity() : *next;
            // A key that may move the focus itself (Tab, Enter) expects the change heard after it.
            auto answer =
                focus_->at(event.time, context.cause, context.causeTime, deps_.focusWait, text ? lag : 0, nextCause);
            if (answer.known && text && std::min(event.time + lag, nextCause) > heardUntil)
                answer = {}; // a change after the key may not have been heard
            if (answer.known) {
                destination.known = true;
                element = std::move(answer.element);
                // A field whose role could not be read (its application did
                // not answer in time) is no known text input.
                destination.role = element ? element->role : std::nullopt;
                destination.secretField = element && isPasswordField(*element);
                destination.terminal = answer.terminal;
                // The key went elsewhere than the field: to a window of
                // another process (one that tells nothing of its fields, a
                // terminal without accessibility).
                destination.elsewhere = context.focusReported
                                        && (!context.focusProcessID || !answer.processID
                                            || !sameApplication(*context.focusProcessID, *answer.processID));
            }
        }
        const TypedKeeping keeping = typedKeeping(destination);
        const bool intoElement = destination.known && !destination.elsewhere && !destination.grabbed;
        const bool intoTerminalElement = intoElement && destination.terminal;
        // Where the key went, as the recording keeps it: the element, or the
        // terminal window the element did not tell of.
        if (intoElement && (keeping != TypedKeeping::whenEchoed || destination.terminal)) {
            event.element = std::move(element);
            event.elementSource = event.element ? "focus" : "none";
        } else if (keeping == TypedKeeping::whenEchoed && context.terminalWindow) {
            event.element = context.terminalWindow;
            event.elementSource = "window list";
        } else {
            event.element.reset();
            event.elementSource = "none";
        }
        if (!text)
            continue;
        if (!destination.known)
            ++keysWithUnknownFocus_;
        switch (keeping) {
        case TypedKeeping::asTyped:
            break;
        case TypedKeeping::whenEchoed:
            if (intoTerminalElement) {
                intoTerminal[k] = true; // its text is read, then the screen
                break;
            }
            unconfirmed_[context.index] = event.key->text; // the recorded screen may show it echoed
            event.key->text = bullets(event.key->text);
            break;
        case TypedKeeping::bullets:
            event.key->text = bullets(event.key->text);
            break;
        }
    }
    hideUnechoedTerminalTyping(intoTerminal);
}

void maskPrivateTyping(std::vector<TimelineEvent>& events)
{
    bool signInFieldInSight = false; // as the latest description of the screen tells
    bool clickedIntoPassword = false; // the last click went into a password field, and no key moved on since
    for (auto& event : events) {
        // (A window known only from the window list tells nothing of the
        // fields in sight.)
        if (event.element && event.element->role && event.kind != TimelineEvent::Kind::key)
            signInFieldInSight = event.element->privateFields && !event.element->privateFields->empty();
        if (event.kind == TimelineEvent::Kind::down)
            clickedIntoPassword = event.element && isPasswordField(*event.element);
        if (event.kind == TimelineEvent::Kind::key && event.key && event.key->kind != KeyInfo::Kind::text)
            clickedIntoPassword = false; // Tab, Enter, a shortcut: the focus may have moved
        if (event.kind != TimelineEvent::Kind::key || !event.key || event.key->kind != KeyInfo::Kind::text)
            continue;
        // The focused element is read a moment after the key; a click into a
        // password field just before covers a focus that moved on meanwhile.
        bool hide = clickedIntoPassword;
        if (event.element) {
            hide = hide || isPasswordField(*event.element);
            signInFieldInSight = event.element->privateFields && !event.element->privateFields->empty();
        } else {
            hide = hide || signInFieldInSight;
        }
        if (hide)
            event.key->text = bullets(event.key->text);
    }
}

std::vector<std::size_t> keptOwnAndForeignEvents(const std::vector<TimelineEvent>& events,
                                                 const std::optional<std::string>& ownBundleID,
                                                 const std::optional<std::string>& onlyBundleID)
{
    auto foreign = [&](const TimelineEvent& event) {
        if (!event.element || !event.element->bundleID)
            return false;
        const std::string& bundle = *event.element->bundleID;
        return (ownBundleID && bundle == *ownBundleID) || (onlyBundleID && bundle != *onlyBundleID);
    };
    std::vector<std::size_t> out;
    out.reserve(events.size());
    bool skipNextUp = false;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const TimelineEvent& event = events[index];
        switch (event.kind) {
        case TimelineEvent::Kind::down:
            skipNextUp = foreign(event);
            if (!skipNextUp)
                out.push_back(index);
            break;
        case TimelineEvent::Kind::up:
            if (skipNextUp)
                skipNextUp = false;
            else
                out.push_back(index);
            break;
        case TimelineEvent::Kind::key:
        case TimelineEvent::Kind::hover:
            if (!foreign(event))
                out.push_back(index);
            break;
        case TimelineEvent::Kind::move:
        case TimelineEvent::Kind::drag:
        case TimelineEvent::Kind::scroll:
            out.push_back(index);
            break;
        }
    }
    return out;
}

std::vector<TimelineEvent> filterOwnAndForeignEvents(const std::vector<TimelineEvent>& events,
                                                     const std::optional<std::string>& ownBundleID,
                                                     const std::optional<std::string>& onlyBundleID)
{
    std::vector<TimelineEvent> out;
    for (const std::size_t index : keptOwnAndForeignEvents(events, ownBundleID, onlyBundleID))
        out.push_back(events[index]);
    return out;
}

namespace {

// Whether a process is a terminal emulator's: by its application's desktop
// entry (listed among the terminal emulators), or by a name of it (its
// entry's or window class's, the name it shows, its command).
bool isTerminalProcess(X11Windows& windows, std::int64_t processID)
{
    const ApplicationInfo application = windows.application(processID);
    if (application.bundleID
        && (desktopEntryIsTerminalEmulator(*application.bundleID) || isTerminalEmulatorName(*application.bundleID)))
        return true;
    if (application.name && isTerminalEmulatorName(*application.name))
        return true;
    std::ifstream comm("/proc/" + std::to_string(processID) + "/comm");
    std::string command;
    return std::getline(comm, command) && isTerminalEmulatorName(command);
}

// The answers of isTerminalProcess, by process, shared by the threads that ask.
class TerminalProcesses {
public:
    explicit TerminalProcesses(std::shared_ptr<X11Windows> windows) : windows_(std::move(windows)) {}
    bool isTerminal(std::int64_t processID)
    {
        {
            std::lock_guard lock(mutex_);
            if (auto known = known_.find(processID); known != known_.end())
                return known->second;
        }
        const bool terminal = isTerminalProcess(*windows_, processID);
        std::lock_guard lock(mutex_);
        known_[processID] = terminal;
        return terminal;
    }

private:
    std::shared_ptr<X11Windows> windows_;
    std::mutex mutex_;
    std::map<std::int64_t, bool> known_;
};

} // namespace

InputTracker::Dependencies x11TrackerDependencies(const std::shared_ptr<X11Windows>& windows, const std::string& display)
{
    InputTracker::Dependencies deps;
    auto input = std::make_unique<X11InputSource>(display);
    input->readWindowsPressed([windows](double x, double y) {
        const X11Windows::TopAt top = windows->topAt(x, y);
        return PressedWindow{top.window, top.popup};
    });
    deps.input = std::move(input);
    deps.windowList = windows;
    deps.pointingCursor = [windows] { return windows->isPointingCursor(); };
    deps.windowIDAt = [windows](double x, double y) { return windows->windowIDAt(x, y); };
    deps.ownBundleID = [windows] { return windows->application(::getpid()).bundleID; };
    auto terminals = std::make_shared<TerminalProcesses>(windows);
    deps.terminalProgram = [terminals](std::int64_t processID) { return terminals->isTerminal(processID); };
    deps.terminalWindow = [terminals, windows](std::int64_t processID) -> std::optional<InputTracker::Dependencies::TerminalWindow> {
        if (!terminals->isTerminal(processID))
            return std::nullopt;
        InputTracker::Dependencies::TerminalWindow window;
        window.application = windows->application(processID);
        if (const auto active = windows->activeWindow(); active && sameApplication(active->processID, processID)) {
            window.screen = active->client;
            window.title = active->title;
        }
        return window;
    };
    return deps;
}

std::unique_ptr<InputTracking> makeX11InputTracker(const InputTrackingOptions& options)
{
    auto windows = std::make_shared<X11Windows>();
    InputTracker::Dependencies deps = x11TrackerDependencies(windows);
    deps.accessibility = std::make_shared<AtspiAccessibility>(windows);
    deps.recordingShortcut = [] { return KeyClassifier::savedRecordingShortcut(UserDefaults::standard()); };
    // The desktop's double-click interval, as the toolkit reads it from the desktop's settings.
    if (qGuiApp)
        deps.doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    return std::make_unique<InputTracker>(options, std::move(deps));
}

InputTrackerFactory x11InputTrackerFactory()
{
    return [](const InputTrackingOptions& options) { return makeX11InputTracker(options); };
}

AccessibilityTrustCheck atspiTrustCheck()
{
    return [] { return accessibilityBusReachable(); };
}

} // namespace quorva
