// The focus: the events that tell of it (and the stamps of when they came),
// what the applications told of their controls, and the search for the
// focused element where no event told it.

#include "platform/AtspiElement.h"

#include "platform/ControlChanges.h"
#include "platform/FocusRepeats.h"
#include "platform/FocusSignalStamps.h"
#include "platform/SandboxedApps.h"
#include "platform/ToldNames.h"
#include "platform/UptimeClock.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <limits>

namespace quorva {

using atspi::busNameOf;
using atspi::callTimeoutMs;
using atspi::enclosingPopover;
using atspi::kFocusSearchBudget;
using atspi::kMaxWindowMargin;
using atspi::kPatientCallTimeoutMs;
using atspi::kPopupSizeSlack;
using atspi::makeElement;
using atspi::objectKey;
using atspi::sameSize;
using atspi::WindowOrigin;

namespace {

constexpr std::size_t kFocusSearchLimit = 800;
// Seconds a search for the focus that nothing waits on may take: on a busy
// machine an application's tree is read slowly.
constexpr double kPatientFocusSearchBudget = 2.0;
// Seconds the search for the focus goes on, in all, once it found only a tab
// marked focused (the editor of its page may hold the focus further down).
constexpr double kFocusSearchBudgetPastATab = 2.0;

// The focus followers of the process. The event listener is registered once
// and stays: registering asks the bus, and a bus flooded with events answers
// slowly. On the accessibility thread only.
struct FocusFollower {
    std::weak_ptr<AtspiAccessibility> service;
    FocusHandler handler;
};
std::vector<FocusFollower>& focusFollowers()
{
    static std::vector<FocusFollower> followers;
    return followers;
}

// The arrival of the focus signal whose handlers run now; -1 while none
// does. Set before its stamp is used up: a signal is always either waiting
// or in hand until its handlers are done (see focusToldUntil).
std::atomic<double> focusInHandSince{-1};

void focusEvent(AtspiEvent* event, void*)
{
    if (!event || !event->source || !event->type) {
        if (event)
            g_boxed_free(atspi_event_get_type(), event);
        return;
    }
    const std::string_view type(event->type);
    // Toolkits differ: a state change to focused (GTK, Qt, Chromium's pages), or the older focus event.
    const bool focused = (type.starts_with("object:state-changed:focused") && event->detail1 == 1) || type.starts_with("focus:");
    const bool activated = type.starts_with("window:activate");
    // When the signal reached this process, not when this thread got to it.
    // Only the signals the watch stamps take a stamp (a loss of focus has none).
    const auto* source = reinterpret_cast<const AtspiObject*>(event->source);
    double heard = hostUptimeSeconds();
    if (focused || activated) {
        focusInHandSince.store(focusSignalStamps().earliestSince(-1).value_or(heard));
        heard = focusSignalStamps().arrival(busNameOf(event->source), source->path ? source->path : "", heard);
        focusInHandSince.store(heard);
    }
    // The same change told again is not read again: its stamp is used up all the same.
    static FocusRepeats repeats;
    if (focused && repeats.repeats(objectKey(event->source), heard)) {
        g_boxed_free(atspi_event_get_type(), event);
        focusInHandSince.store(-1);
        return;
    }
    auto& followers = focusFollowers();
    std::erase_if(followers, [](const FocusFollower& f) { return f.service.expired() || !f.handler; });
    // A handler may change the list: it is walked over a copy.
    const std::vector<FocusFollower> current = followers;
    for (const auto& follower : current) {
        auto service = follower.service.lock();
        if (!service)
            continue;
        AccessibleElementRef element;
        if (focused) {
            element = service->placeFocused(makeElement(service.get(), static_cast<AtspiAccessible*>(g_object_ref(event->source))));
            service->noteFocused(element);
        }
        else if (activated)
            element = service->focusedElement();
        if (element)
            follower.handler(element, heard);
    }
    g_boxed_free(atspi_event_get_type(), event);
    focusInHandSince.store(-1);
}

bool listenForFocus()
{
    static AtspiEventListener* listener = nullptr;
    if (listener)
        return true;
    focusSignalStamps(); // the watch is listening before the first signal comes
    listener = atspi_event_listener_new(focusEvent, nullptr, nullptr);
    if (!listener)
        return false;
    for (const char* type : {"object:state-changed:focused", "focus:", "window:activate"}) {
        GError* error = nullptr;
        atspi_event_listener_register(listener, type, &error);
        if (error)
            g_error_free(error);
    }
    return true;
}

} // namespace

void AtspiAccessibility::followFocus(FocusHandler handler)
{
    auto& followers = focusFollowers();
    std::erase_if(followers, [this](const FocusFollower& f) {
        auto service = f.service.lock();
        return !service || service.get() == this;
    });
    if (!handler || !ensureStarted() || !listenForFocus())
        return;
    followers.push_back(FocusFollower{weak_from_this(), std::move(handler)});
}

bool AtspiAccessibility::controlChanged(const std::string& identity, double from, double to) const
{
    return controlChanges().changedBetween(identity, from, to);
}

std::optional<bool> AtspiAccessibility::controlTurned(const std::string& identity, double from, double to) const
{
    return controlChanges().turnedBetween(identity, from, to);
}

bool AtspiAccessibility::textChanged(const std::string& identity, double from, double to) const
{
    return textChanges().changedBetween(identity, from, to);
}

bool AtspiAccessibility::optionSelectedSince(const std::string& identity, double since) const
{
    return selectedOptions().changedBetween(identity, since, std::numeric_limits<double>::infinity());
}

std::map<std::string, std::vector<ToldName>> AtspiAccessibility::namesToldSince(double since) const
{
    return toldNames().since(since);
}

std::optional<double> AtspiAccessibility::focusToldUntil(double since, double now) const
{
    FocusSignalStamps& stamps = focusSignalStamps();
    if (!stamps.listening())
        return std::nullopt;
    // The waiting ones first: a signal taken in hand meanwhile shows below.
    double until = stamps.earliestSince(since).value_or(now);
    const double inHand = focusInHandSince.load();
    if (inHand >= 0)
        until = std::min(until, inHand);
    return std::min(until, now);
}

void AtspiAccessibility::noteFocused(const AccessibleElementRef& element)
{
    if (!element)
        return;
    lastFocused_ = element;
    lastFocusedProcess_ = element->processID();
}

AccessibleElementRef AtspiAccessibility::placed(const AccessibleElementRef& element)
{
    auto atspi = std::static_pointer_cast<AtspiElement>(element);
    if (!atspi || !windows_)
        return element;
    // Asked of the application's own object (its other objects need not
    // answer for the application), once.
    if (!atspi->answersRelativeToWindow())
        return element;
    // An item of a popover (an open menu) lies in the popover's pop-up
    // window, the one of the popover's size. Once the popover closed (a
    // click chose the item, before its focus signal was handled here) the
    // popover has no size and its items' boxes lie elsewhere: better no box
    // than a wrong one.
    if (auto popover = enclosingPopover(atspi)) {
        const auto frame = popover->frame();
        const auto pid = atspi->processID();
        if (frame && pid && frame->width > kPopupSizeSlack && frame->height > kPopupSizeSlack) {
            for (const auto& popup : windows_->popupsOf(*pid)) {
                if (sameSize(*frame, popup.client))
                    return makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(atspi->object())),
                                       WindowOrigin{popup.client.x - frame->x, popup.client.y - frame->y});
            }
        }
        auto boxless = makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(atspi->object())));
        boxless->dropBox();
        return boxless;
    }
    const auto active = windows_->activeWindow();
    if (!active || active->processID != atspi->processID())
        return element;
    // Its window: the top-level below the application.
    std::shared_ptr<AtspiElement> window = atspi;
    for (int level = 0; level < 40 && window; ++level) {
        auto parent = std::static_pointer_cast<AtspiElement>(window->element("AXParent"));
        if (!parent || parent->atspiRole() == ATSPI_ROLE_APPLICATION)
            break;
        window = parent;
    }
    const auto frame = window ? window->frame() : std::nullopt;
    if (!frame)
        return element;
    const double dw = active->client.width - frame->width;
    const double dh = active->client.height - frame->height;
    if (dw < 0 || dh < 0 || dw > kMaxWindowMargin || dh > kMaxWindowMargin)
        return element;
    const WindowOrigin origin{active->client.x + std::floor(dw / 2), active->client.y + std::floor(dh / 2)};
    return makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(atspi->object())), origin);
}

AccessibleElementRef AtspiAccessibility::focusedElement()
{
    return focusedWithin(kFocusSearchBudget);
}

AccessibleElementRef AtspiAccessibility::focusedElementPatiently()
{
    if (!ensureStarted())
        return nullptr;
    // An application left alone after an earlier time-out is asked again,
    // each call given longer: on a loaded machine it answers late, not never.
    atspi::forgetUnresponsive();
    atspi_set_timeout(kPatientCallTimeoutMs, kPatientCallTimeoutMs);
    auto found = focusedWithin(kPatientFocusSearchBudget);
    atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
    return found;
}

AccessibleElementRef AtspiAccessibility::focusedWithin(double budget)
{
    atspi::countTimeoutsFromNow();
    if (!ensureStarted())
        return nullptr;
    const auto pid = windows_ ? windows_->focusedProcess() : std::nullopt;
    if (lastFocused_ && pid == lastFocusedProcess_) {
        auto last = std::static_pointer_cast<AtspiElement>(lastFocused_);
        if (!isUnresponsive(busNameOf(last->object())) && last->hasState(ATSPI_STATE_FOCUSED))
            return last;
    }
    lastFocused_.reset();
    auto found = placed(searchFocused(pid, budget));
    if (found) {
        lastFocused_ = found;
        lastFocusedProcess_ = pid;
    }
    return found;
}

AccessibleElementRef AtspiAccessibility::searchFocused(std::optional<std::int64_t> pid, double budget)
{
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    const double began = hostUptimeSeconds();
    const double deadline = began + budget;
    const std::optional<ApplicationMatch> owner =
        pid ? std::optional<ApplicationMatch>(ApplicationMatch(*pid)) : std::nullopt;
    for (gint i = 0; i < apps; ++i) {
        GError* appError = nullptr;
        AtspiAccessible* appObject = atspi_accessible_get_child_at_index(desktop.get(), i, &appError);
        if (appError)
            g_error_free(appError);
        if (!appObject)
            continue;
        auto app = makeElement(this, appObject);
        if (isUnresponsive(busNameOf(appObject)))
            continue;
        if (owner) {
            const auto appPid = app->processID();
            if (!appPid || !owner->matches(*appPid))
                continue;
        }
        // Active windows first; without one (no window manager), any showing window of the focused process.
        std::vector<std::shared_ptr<AtspiElement>> windows;
        std::vector<std::shared_ptr<AtspiElement>> others;
        for (const auto& w : app->children(64)) {
            auto window = std::static_pointer_cast<AtspiElement>(w);
            if (window->hasState(ATSPI_STATE_ACTIVE))
                windows.push_back(window);
            else if (pid && window->hasState(ATSPI_STATE_SHOWING))
                others.push_back(window);
        }
        windows.insert(windows.end(), others.begin(), others.end());
        const bool gtk4 = app->answersRelativeToWindow();
        for (const auto& window : windows) {
            // Toolkits may mark more than the focus widget as focused (the
            // current tab of a tab bar above an editor): an editable element
            // wins, else the first one found. A tab found first holds the
            // search a while longer, and a search that runs out of time
            // before it has seen the rest of the window answers nothing: the
            // focus may lie in the tab's page (an editor, a password field).
            std::shared_ptr<AtspiElement> firstFocused;
            bool onlyATab = false;
            std::deque<std::shared_ptr<AtspiElement>> queue{window};
            std::size_t visited = 0;
            bool outOfTime = false;
            while (!queue.empty() && visited < kFocusSearchLimit) {
                if (hostUptimeSeconds() >= (onlyATab ? began + std::max(budget, kFocusSearchBudgetPastATab) : deadline)) {
                    outOfTime = true;
                    break;
                }
                auto node = queue.front();
                queue.pop_front();
                ++visited;
                if (node.get() != window.get() && node->hasState(ATSPI_STATE_FOCUSED)) {
                    // A terminal takes typing as a field does (Konsole marks
                    // the pane round its terminal focused too, and first).
                    if (node->hasState(ATSPI_STATE_EDITABLE) || node->atspiRole() == ATSPI_ROLE_TERMINAL)
                        return node;
                    if (!firstFocused) {
                        firstFocused = node;
                        onlyATab = node->atspiRole() == ATSPI_ROLE_PAGE_TAB;
                    }
                }
                // GTK 4.8 marks its widgets visible, never showing.
                if (node.get() != window.get() && !node->hasState(ATSPI_STATE_SHOWING)
                    && !(gtk4 && node->hasState(ATSPI_STATE_VISIBLE)))
                    continue;
                for (const auto& child : node->children(200))
                    queue.push_back(std::static_pointer_cast<AtspiElement>(child));
            }
            if (firstFocused && onlyATab && outOfTime)
                return nullptr;
            if (firstFocused)
                return firstFocused;
        }
    }
    return nullptr;
}

} // namespace quorva
