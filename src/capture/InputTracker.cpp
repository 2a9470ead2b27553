#include "capture/InputTracker.h"

#include "capture/FocusReads.h"
#include "capture/KeyPasses.h"

#include "platform/AccessibilityThread.h"
#include "platform/SandboxedApps.h"

#include <QMetaObject>

#include <chrono>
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
    // Kept here, not in stop(): nothing waits on it.
    if (evidence_) {
        std::vector<TimelineEvent> kept;
        for (const std::size_t index : kept_)
            kept.push_back(events_[index]);
        keepCaptureEvidenceIfAsked(*evidence_, kept);
    }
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
        if (pressListener_)
            pressListener_(now);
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
            if (pressListener_)
                pressListener_(now);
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
        ResolvedCapture resolved = resolveCapture(*evidence_);
        events_ = std::move(resolved.events);
        kept_ = std::move(resolved.kept);
        toConfirm_ = std::move(resolved.typingToConfirm);
        keysWithUnknownFocus_ = resolved.keysWithUnknownFocus;
        // The evidence keeps typed text only as the passes decided it.
        for (std::size_t index = 0; index < evidence_->events.size() && index < events_.size(); ++index)
            if (evidence_->events[index].key && events_[index].key)
                evidence_->events[index].key->text = events_[index].key->text;
    }
    std::vector<TimelineEvent> out;
    out.reserve(kept_.size());
    for (const std::size_t index : kept_)
        out.push_back(events_[index]);
    return out;
}

CaptureEvidence InputTracker::gatherEvidence(const std::optional<std::string>& ownBundleID) const
{
    // A control may change as the button goes down.
    constexpr double kBeforePress = 0.1;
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


} // namespace quorva
