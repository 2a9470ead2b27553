// The service: its start, the time-outs of calls into other applications,
// the element at a point, and the address of the accessibility bus.

#include "platform/AtspiAccessibility.h"

#include "platform/AccessibilityThread.h"
#include "platform/AtspiElement.h"
#include "platform/SandboxedApps.h"
#include "platform/UptimeClock.h"

#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <thread>

namespace quorva {

using atspi::busNameOf;
using atspi::callTimeoutMs;
using atspi::isTimeout;
using atspi::kCallTimeoutMs;
using atspi::kMaxWindowMargin;
using atspi::kPatientCallTimeoutMs;
using atspi::kPlacementLimit;
using atspi::kPopoverSearchLimit;
using atspi::makeElement;
using atspi::WindowOrigin;

namespace {

constexpr double kUnresponsivePause = 5.0; // an application that timed out is left alone this long
constexpr int kMaxDescent = 32;
// Pauses before asking a web page again about the element at a point (see elementAt).
constexpr int kPageRecheckPausesMs[] = {25, 50};
// Pauses before asking a window again that answered a point with itself.
constexpr int kWindowRecheckPausesMs[] = {40, 80};
constexpr double kRememberedMarginPenalty = 20; // a window let in by the margin last seen, not by its size now
constexpr double kBoxTolerance = 4;           // pixels a toolkit's hit test reaches beyond an element's box
constexpr int kBoxClimb = 8;                  // levels climbed for an element whose box holds the point
constexpr double kPopupMismatch = 16;         // pixels a pop-up's window may differ from the tree's

// The margin around a GTK 4 window inside its X window, by X window. On the
// accessibility thread only.
std::map<std::uint32_t, WindowOrigin>& windowMargins()
{
    static std::map<std::uint32_t, WindowOrigin> map;
    return map;
}

std::map<std::string, double>& unresponsiveUntil()
{
    static std::map<std::string, double> map; // on the accessibility thread only
    return map;
}

int timeoutCount = 0; // time-outs noted so far, on the accessibility thread only
int timeoutsBeforeCall = 0;
// The last point look-up passed over the application under the point, left
// alone since an earlier call timed out: it did not answer either.
bool skippedUnresponsive = false;
bool patientNextLookup = false; // the next point look-up asks again after time-outs were forgotten
bool lookingBeneathPopup = false; // a look-up made again beneath a pop-up that lets the point through
bool patientCalls = false;       // every call waits longer (setPatient)

} // namespace

namespace atspi {

int callTimeoutMs()
{
    return patientCalls ? kPatientCallTimeoutMs : kCallTimeoutMs;
}

void countTimeoutsFromNow()
{
    timeoutsBeforeCall = timeoutCount;
}

void forgetUnresponsive()
{
    unresponsiveUntil().clear();
}

} // namespace atspi

namespace {

// The call time-out of one point look-up, set back when it ends.
class LookupPatience {
public:
    LookupPatience() : patient_(std::exchange(patientNextLookup, false) && !patientCalls)
    {
        if (patient_)
            atspi_set_timeout(kPatientCallTimeoutMs, kPatientCallTimeoutMs);
    }
    ~LookupPatience()
    {
        if (patient_)
            atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
    }
    LookupPatience(const LookupPatience&) = delete;
    LookupPatience& operator=(const LookupPatience&) = delete;

private:
    bool patient_;
};

} // namespace

AtspiAccessibility::AtspiAccessibility(std::shared_ptr<X11Windows> windows) : windows_(std::move(windows)) {}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isUnresponsive(const std::string& busName)
{
    auto& map = unresponsiveUntil();
    auto it = map.find(busName);
    return it != map.end() && hostUptimeSeconds() < it->second;
}

void AtspiAccessibility::noteTimeout(const std::string& busName)
{
    ++timeoutCount;
    if (!busName.empty())
        unresponsiveUntil()[busName] = hostUptimeSeconds() + kUnresponsivePause;
}

bool AtspiAccessibility::lastCallTimedOut() const
{
    return timeoutCount != timeoutsBeforeCall || skippedUnresponsive;
}

void AtspiAccessibility::forgetTimeouts()
{
    unresponsiveUntil().clear();
    patientNextLookup = true;
}

void AtspiAccessibility::setPatient(bool patient)
{
    patientCalls = patient;
    if (started_ && trusted_)
        atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
}

bool AtspiAccessibility::ensureStarted()
{
    if (started_)
        return trusted_;
    started_ = true;
    const char* a11y = std::getenv("AT_SPI_BUS_ADDRESS");
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((!a11y || !*a11y) && (!session || !*session))
        return trusted_ = false; // no bus to reach: never start one
    AccessibilityThread& thread = AccessibilityThread::shared();
    if (!thread.isCurrent())
        return trusted_ = false; // never from another thread: the connection is not shared
    const int result = atspi_init();
    if (result > 1)
        return trusted_ = false;
    if (result == 0) {
        // libatspi asks the bus for every change of state, of a property and
        // among the children of every element of every application, for a
        // cache it only uses inside its own main loop, which runs nowhere
        // here. An application that changes state a thousand times a second
        // (or a list that grows a row at a time) would bury the answers to
        // our own calls under those events, and the look-ups wait while the
        // connection still has signals to hand on: only the changes listened
        // to (the focus) are asked for.
        DBusConnection* bus = atspi_get_a11y_bus();
        for (const char* rule : {"type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",
                                 "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange'",
                                 "type='signal',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'"})
            dbus_bus_remove_match(bus, rule, nullptr);
    }
    // Every read asks the application: libatspi answers from its cache only
    // inside its own main loop (never run here) or once a cache mask has been
    // set, and none ever is. Setting the mask to "no cache" would stop this
    // thread for good: when libatspi first meets an application it fetches
    // the list of its objects (GTK sends its whole tree) and stores them while
    // it dispatches the answer, reading each object's states; with the cache
    // off that read is a call made from inside the dispatch, and it waits for
    // the dispatch to end.
    // The connections are dispatched by the accessibility thread only. When it
    // runs the default context, libatspi's own choice (the default context)
    // already is that thread's.
    if (!thread.dispatchesDefaultContext())
        atspi_set_main_context(thread.context());
    atspi_set_timeout(callTimeoutMs(), callTimeoutMs());
    // No cache mask is ever set on an application. Without libatspi's own
    // main loop every read asks the application anyway; a mask would only
    // switch caching on for every other application, and one without the
    // states bit makes libatspi ask an application for states from inside
    // the handler of that application's cache reply, which waits on the
    // connection it is dispatching: this thread would hang for good.
    if (!atspi_get_a11y_bus())
        return trusted_ = false;
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return trusted_ = false;
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return trusted_ = false;
    }
    return trusted_ = true;
}

bool AtspiAccessibility::isTrusted()
{
    return ensureStarted();
}

std::shared_ptr<AtspiElement> AtspiAccessibility::descend(const std::shared_ptr<AtspiElement>& window, double x, double y,
                                                          std::shared_ptr<AtspiElement>* page)
{
    std::shared_ptr<AtspiElement> current = window;
    for (int depth = 0; depth < kMaxDescent; ++depth) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current->object()));
        if (!component || isUnresponsive(busNameOf(current->object())))
            break;
        GError* pointError = nullptr;
        const WindowOrigin origin = current->origin();
        AtspiAccessible* child = atspi_component_get_accessible_at_point(
            component.get(), static_cast<gint>(std::lround(x - origin.x)), static_cast<gint>(std::lround(y - origin.y)),
            ATSPI_COORD_TYPE_SCREEN, &pointError);
        if (pointError) {
            if (isTimeout(pointError))
                noteTimeout(busNameOf(current->object()));
            g_error_free(pointError);
        }
        // GTK 4 answers nothing where the widget under the point has no
        // accessible object of its own (a button's icon): the child whose box
        // holds the point is taken in its place, the last drawn on top.
        if (!child && current->answersRelativeToWindow()) {
            std::shared_ptr<AtspiElement> under;
            const auto holdsPoint = [x, y](const std::shared_ptr<AtspiElement>& element,
                                           const std::optional<ScreenRect>& frame) {
                return frame && frame->width > 0 && frame->height > 0 && frame->contains(x, y)
                       && element->stateTold(ATSPI_STATE_VISIBLE).value_or(false);
            };
            for (const auto& candidate : current->children(kPopoverSearchLimit)) {
                auto element = std::static_pointer_cast<AtspiElement>(candidate);
                const auto frame = element->frame();
                if (frame) {
                    if (holdsPoint(element, frame))
                        under = element;
                    continue;
                }
                // A stack's page has no box of its own (no component at
                // all): what it holds stands where it is drawn.
                for (const auto& inner : element->children(kPopoverSearchLimit)) {
                    auto held = std::static_pointer_cast<AtspiElement>(inner);
                    if (holdsPoint(held, held->frame()))
                        under = held;
                }
            }
            if (!under)
                break;
            current = under;
            continue;
        }
        if (!child)
            break;
        auto next = makeElement(this, child, origin);
        if (next->isSameElement(*current))
            break;
        current = next;
        if (page && current->atspiRole() == ATSPI_ROLE_DOCUMENT_WEB)
            *page = current;
    }
    return current;
}

AccessibleElementRef AtspiAccessibility::elementAt(double x, double y)
{
    timeoutsBeforeCall = timeoutCount;
    skippedUnresponsive = false;
    if (!ensureStarted())
        return nullptr;
    const LookupPatience patience;
    const auto hit = windows_ ? windows_->windowAt(x, y) : std::nullopt;
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    // A sandboxed application's window and its accessibility connection
    // show different processes of the same sandbox.
    const std::optional<ApplicationMatch> owner =
        hit ? std::optional<ApplicationMatch>(ApplicationMatch(hit->processID)) : std::nullopt;
    std::shared_ptr<AtspiElement> best;
    double bestScore = std::numeric_limits<double>::max();
    bool bestRelative = false;
    for (gint i = 0; i < apps; ++i) {
        GError* appError = nullptr;
        AtspiAccessible* appObject = atspi_accessible_get_child_at_index(desktop.get(), i, &appError);
        if (appError)
            g_error_free(appError);
        if (!appObject)
            continue;
        auto app = makeElement(this, appObject);
        if (owner) {
            const auto pid = app->processID();
            if (!pid || !owner->matches(*pid))
                continue;
        }
        // The application under the point (or, without a window there, any
        // one), left alone since a call timed out, did not answer this look-up.
        if (isUnresponsive(busNameOf(appObject))) {
            skippedUnresponsive = true;
            continue;
        }
        // GTK 4 answers every position relative to the window's own corner
        // (it does not know where the window is), whatever coordinate type
        // is asked for: its windows all read (0, 0). The X window under the
        // point tells where that corner is.
        const bool relative = hit && app->answersRelativeToWindow();
        // A GTK 4 popover under the point lies in a pop-up of its own that
        // no window of the tree has the box of.
        if (relative && hit->popup) {
            if (auto popover = popoverShownIn(app, *hit)) {
                best = std::move(popover);
                bestRelative = true;
                break;
            }
        }
        for (const auto& windowRef : app->children(64)) {
            auto window = std::static_pointer_cast<AtspiElement>(windowRef);
            auto frame = window->frame();
            if (!frame || !(frame->width > 0 && frame->height > 0)) {
                // A top-level without a box of its own (Firefox shows an open
                // drop-down list as a combo box at (-1, -1, -1, -1)) stands
                // where its children are.
                window = window->childWithBoxAt(x, y);
                frame = window ? window->frame() : std::nullopt;
                if (!frame)
                    continue;
            }
            double margin = 0;
            bool sameTitle = false;
            bool marginRemembered = false;
            if (relative) {
                const double dw = hit->client.width - frame->width;
                const double dh = hit->client.height - frame->height;
                if (std::abs(frame->x) > 1 || std::abs(frame->y) > 1)
                    continue;
                // The toolkit's window lies centred in the X window, inside
                // the margin drawn for its shadow or resize border. While
                // the window changes size the two sizes disagree for a
                // moment: the margin last seen for that X window holds.
                auto& margins = windowMargins();
                WindowOrigin inset{std::floor(dw / 2), std::floor(dh / 2)};
                if (dw >= 0 && dh >= 0 && dw <= kMaxWindowMargin && dh <= kMaxWindowMargin) {
                    if (margins.size() > kPlacementLimit)
                        margins.clear();
                    margins[hit->window] = inset;
                } else if (auto known = margins.find(hit->window); known != margins.end()) {
                    inset = known->second;
                    marginRemembered = true;
                } else {
                    continue;
                }
                const WindowOrigin origin{hit->client.x + inset.x, hit->client.y + inset.y};
                window = makeElement(this, static_cast<AtspiAccessible*>(g_object_ref(window->object())), origin);
                frame = window->frame();
                margin = std::abs(inset.x - inset.y);
                const auto name = window->text("AXTitle");
                sameTitle = name && hit->title && *name == *hit->title;
            }
            if (!frame || !frame->contains(x, y))
                continue;
            // A GTK 4 window whose states did not come in time is not taken
            // for hidden (see stateTold): the look-up is asked again.
            const std::optional<bool> showing =
                relative ? window->stateTold(ATSPI_STATE_SHOWING) : window->hasState(ATSPI_STATE_SHOWING);
            if (!showing || (!*showing && !window->hasState(ATSPI_STATE_VISIBLE)))
                continue;
            double score = 0;
            if (relative) {
                // A window whose size fits the X window now is the one it
                // shows before another of the application's windows that
                // only the margin remembered lets in: a dialog's button is
                // not looked for in the main window behind the dialog.
                score = margin + (marginRemembered ? kRememberedMarginPenalty : 0) + (sameTitle ? 0 : 50)
                        + (window->hasState(ATSPI_STATE_ACTIVE) ? 0 : 5);
            } else if (hit) {
                score = std::abs(frame->x - hit->bounds.x) + std::abs(frame->y - hit->bounds.y)
                        + std::abs(frame->width - hit->bounds.width) + std::abs(frame->height - hit->bounds.height);
            } else {
                score = window->hasState(ATSPI_STATE_ACTIVE) ? 0 : 1;
            }
            if (score < bestScore) {
                bestScore = score;
                bestRelative = relative;
                best = window;
            }
        }
    }
    if (!best)
        return nullptr;
    // A pop-up window under the point (a drop-down list, a menu) that no
    // window of the tree stands for is one the toolkit keeps elsewhere: Qt
    // and Firefox keep an open list's options under its opener, in the
    // window beneath, which would answer with whatever lies under the pop-up.
    // Chromium shows it as a top-level window without children, its options
    // in the page. Either way the option highlighted has the focus: the one
    // under the point is it or its sibling. Without one, better none than
    // what the user never saw.
    if (hit && !bestRelative) {
        const bool popupOutside = hit->popup && bestScore > kPopupMismatch;
        if (popupOutside || childless(*best)) {
            if (auto option = focusedOptionAt(hit->processID, x, y))
                return option;
            if (popupOutside)
                return nullptr;
        }
    }
    // GTK answers for a window from its content even where one of its
    // popovers (a menu, say) lies on top: a shown popover under the point
    // is where the look-up starts.
    if (auto popover = best->shownPopoverAt(x, y))
        best = popover;
    // A toolkit may answer the first question about a fresh window with the
    // window itself while it builds its tree: ask once more before settling.
    std::shared_ptr<AtspiElement> page;
    std::shared_ptr<AtspiElement> current = descend(best, x, y, &page);
    if (current.get() == best.get() || current->axRole().role == "AXWindow")
        current = descend(best, x, y, &page);
    // Firefox answers nothing below its window for a moment while it
    // updates its tree (right after typing): asked again after short pauses.
    for (const int pauseMs : kWindowRecheckPausesMs) {
        if (current.get() != best.get() && current->axRole().role != "AXWindow")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (isUnresponsive(busNameOf(best->object())))
            break;
        current = descend(best, x, y, &page);
    }
    // A GTK 4 popover's pop-up takes clicks only where the popover is drawn,
    // not in the shadow around it, which may lie over the button that opens
    // it. Shown a moment ago, the pop-up may not have its input region yet:
    // a press on that button then reads the new pop-up under the point, and
    // the popover itself answers for it. Once the pop-up lets the point
    // through, the look-up is made again, beneath it. (A pop-up already gone
    // is not asked about: what lies beneath it now is not what was pressed.)
    if (bestRelative && hit && hit->popup && current.get() == best.get() && !lookingBeneathPopup && windows_
        && windows_->letsClicksThroughAt(hit->window, x, y)) {
        lookingBeneathPopup = true;
        auto beneath = elementAt(x, y);
        lookingBeneathPopup = false;
        return beneath;
    }
    // Chromium answers a point inside a web page from its own copy of the
    // page's layout at once and asks the page for the exact element in the
    // background; the next question about the same spot gets the exact one.
    // The quick answer misses elements placed outside their parents' boxes
    // (absolutely positioned buttons, overlapping layers): it is the page
    // itself or whatever lies below. So a point on a page is asked about
    // again, after short pauses, until the answer settles on another element.
    if (page) {
        for (const int pauseMs : kPageRecheckPausesMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            if (isUnresponsive(busNameOf(page->object())))
                break;
            auto again = descend(page, x, y, nullptr);
            if (!again->isSameElement(*current)) {
                current = again;
                break;
            }
        }
    }
    // An option of a closed drop-down list is not what shows at the point
    // (Chromium answers a point on a closed list with one of its options):
    // the list's opener is.
    current = openerOfClosedList(current);
    // Every answer is checked against the point: an element whose box does
    // not hold it was found in other coordinates (a toolkit answering
    // relative to a window it did not say it was in) or in a window that went
    // meanwhile. Its nearest ancestor that holds the point stands for it, and
    // nothing does when none below the window does.
    std::shared_ptr<AtspiElement> checked = current;
    for (int level = 0; level < kBoxClimb && checked; ++level) {
        if (checked->isSameElement(*best))
            return checked;
        const auto frame = checked->frame();
        if (!frame || !(frame->width > 0 && frame->height > 0))
            return checked; // no box to check against
        if (x >= frame->x - kBoxTolerance && y >= frame->y - kBoxTolerance && x <= frame->x + frame->width + kBoxTolerance
            && y <= frame->y + frame->height + kBoxTolerance)
            return checked;
        checked = std::static_pointer_cast<AtspiElement>(checked->element("AXParent"));
    }
    return nullptr;
}

void AtspiAccessibility::enableManualAccessibility(std::int64_t)
{
    // AT-SPI toolkits expose their whole tree once the accessibility bus runs;
    // there is nothing to switch on per application.
}

ApplicationInfo AtspiAccessibility::application(std::int64_t processID)
{
    ApplicationInfo info = windows_ ? windows_->application(processID) : ApplicationInfo{};
    return info;
}

// The address the bus launcher left on the X display's root window, which
// libatspi (and the toolkits) take before asking the session bus.
std::string rootWindowBusAddress()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    xcb_connection_t* c = xcb_connect(display, nullptr);
    std::string address;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char name[] = "AT_SPI_BUS";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (screen && atom && atom->atom != XCB_ATOM_NONE) {
            auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 4096), nullptr);
            if (reply && reply->type == XCB_ATOM_STRING)
                address.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                               std::size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    while (!address.empty() && address.back() == '\0')
        address.pop_back();
    return address;
}

std::string accessibilityBusAddress(double timeoutSeconds, bool rootWindowFirst)
{
    const int timeoutMs = static_cast<int>(timeoutSeconds * 1000);
    std::string address;
    if (const char* a11y = std::getenv("AT_SPI_BUS_ADDRESS"); a11y && *a11y)
        return a11y;
    if (rootWindowFirst)
        if (address = rootWindowBusAddress(); !address.empty())
            return address;
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session)
        return {};
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(session, &error);
    if (!bus) {
        dbus_error_free(&error);
        return {};
    }
    bool ok = dbus_bus_register(bus, &error);
    if (ok) {
        DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        DBusMessage* reply = call ? dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, &error) : nullptr;
        const char* text = nullptr;
        if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
            address = text;
        if (reply)
            dbus_message_unref(reply);
        if (call)
            dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return address;
}

bool accessibilityBusReachable(double timeoutSeconds)
{
    const std::string address = accessibilityBusAddress(timeoutSeconds, false);
    if (address.empty())
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* a11yBus = dbus_connection_open_private(address.c_str(), &error);
    bool reachable = false;
    if (a11yBus) {
        reachable = dbus_bus_register(a11yBus, &error);
        dbus_connection_close(a11yBus);
        dbus_connection_unref(a11yBus);
    }
    dbus_error_free(&error);
    return reachable;
}

} // namespace quorva
