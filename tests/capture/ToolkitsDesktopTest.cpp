// Clicks recorded on toolkits beyond GTK 3 and the test window: a GTK 4
// calculator whose window stands away from the screen's corner (GTK 4 answers
// positions relative to its window), its button looked up while it tells its
// objects' states late, a GTK 4 dialog over its window, GTK 4's
// list and grid views in its icon browser, GTK 4's switch turned on and off
// in its widget factory, a GTK 3 dialog whose OK button
// closes it before a look-up after the click could read it, a page's
// drop-down list in Firefox ESR and in Chromium (each shows the open list as
// a window of its own), and Qt 5's and Qt 6's configuration tools, whose open
// lists are pop-ups the accessibility tree leaves out. Each is driven at a
// person's pace (the button held) and with instant clicks (xdotool click),
// and the element stored for every click is checked.

#include "ThirdPartyDesktop.h"
#include "capture/ElementInspector.h"
#include "support/FirefoxProfile.h"
#include "support/LocalPageServer.h"
#include "support/StaysPut.h"
#include "support/WindowArea.h"

#include <QDir>
#include <QTemporaryDir>

#include <future>
#include <thread>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace quorva {
namespace {

using namespace desktoptest;

// The screen area of X window `id` (its client, decorated or not).
std::optional<ScreenRect> clientOf(const QString& id)
{
    const auto area = test::windowArea(id);
    if (!area)
        return std::nullopt;
    return ScreenRect{double(area->x()), double(area->y()), double(area->width()), double(area->height())};
}

// Where the box `box` GTK 4 gives relative to its window `window` lies on
// the screen: the window is drawn centred in its X window's area `client`,
// inside the margin of its border.
ScreenRect gtk4OnScreen(const ScreenRect& client, const ScreenRect& window, const ScreenRect& box)
{
    return {client.x + std::floor((client.width - window.width) / 2) + box.x,
            client.y + std::floor((client.height - window.height) / 2) + box.y, box.width, box.height};
}

// Clicks the centre of `box`. The pointer rests on it first, as a person's
// eyes find a control before the hand presses (the rest is seen: its hover
// recorded, and the recorder's read under the resting pointer done: a busy
// machine may take a while to reach it, and the hand stays until it has),
// unless `rest` is false. A person then holds the button a tenth of a second;
// xdotool's click (a touchpad's tap) gives press and release together.
bool clickAt(InputTracker& tracker, const ScreenRect& box, bool person, bool rest = true)
{
    if (!xdotool(QStringList{"mousemove"} + centre(box)))
        return false;
    const std::size_t hovers = only(tracker.events(), Kind::hover).size();
    if (rest && !waitFor([&] { return only(tracker.events(), Kind::hover).size() > hovers; }, 60000))
        return false;
    if (rest && !accessibilityThreadCaughtUp())
        return false;
    if (!person)
        return xdotool({"click", "1"});
    if (!xdotool({"mousedown", "1"}))
        return false;
    pump(100);
    return xdotool({"mouseup", "1"});
}

// What a press is expected to be stored with: its element's role and name.
struct PressedElement {
    const char* role;
    const char* name;
};

// How the name is read off a stored element: its title, or the name its
// step shows (usefulLabel: the title, else its description or value).
enum class NamedBy { title, step };

// Each press of `events`, in order, stored with the element expected of it;
// a failure says how the element was found.
void expectPressedElements(const std::vector<TimelineEvent>& events, const std::vector<PressedElement>& expected,
                           NamedBy named)
{
    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), expected.size());
    for (std::size_t i = 0; i < downs.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const std::string source = downs[i].elementSource.value_or("?");
        ASSERT_TRUE(downs[i].element) << "stored with no element, source " << source;
        EXPECT_EQ(downs[i].element->role, expected[i].role) << "source " << source;
        EXPECT_EQ(named == NamedBy::title ? downs[i].element->title : usefulLabel(&*downs[i].element), expected[i].name)
            << "source " << source;
    }
}

// A form with every kind of control a person fills in: a text field, a
// password field, a drop-down list, a check box and a submit button. Sending
// it names the page after what was chosen.
constexpr const char* kOrderForm = R"(<!doctype html><html><head><meta charset="utf-8"><title>Order form</title></head>
<body style="font-size:20px"><h1>Order form</h1>
<form onsubmit="document.title='Sent '+document.getElementById('size').value+(document.getElementById('gift').checked?' gift':'');return false">
<p><label>Full name <input id="name" style="width:300px"></label></p>
<p><label>Password <input id="password" type="password" style="width:300px"></label></p>
<p><label>Size <select id="size"><option>Small</option><option>Medium</option><option>Large</option></select></label></p>
<p><label><input type="checkbox" id="gift"> Gift wrap</label></p>
<p><button type="submit">Send order</button></p></form></body></html>)";

// A sign-in by a four-character pass code: once the code is whole the page
// moves the focus on to the e-mail field; the address typed names the page.
constexpr const char* kPassCodePage = R"page(<!doctype html><html><head><meta charset="utf-8"><title>Sign in by code</title></head>
<body style="font-size:20px"><h1>Sign in by code</h1>
<p><label>Pass code <input id="code" type="password" maxlength="4" style="width:120px"
 oninput="if(this.value.length==4)document.getElementById('email').focus()"></label></p>
<p><label>Email <input id="email" style="width:300px"
 oninput="if(this.value.endsWith('.org'))document.title='Code sent'"></label></p></body></html>)page";

class Toolkits : public ThirdPartyApps {
public:
    using ThirdPartyApps::start;

protected:
    // Starts GTK 4's `program` (drawn by cairo, quick on a virtual display),
    // waits for its window `title` to show the element `role` `name`, and
    // moves the window to (x, y), away from the screen's corner, active:
    // `windowId` gets its X window. The application's accessible name is
    // `appName`, or the program's.
    void startGtk4AwayFromTheCorner(const QString& program, const QString& title, const char* role, const char* name,
                                    int x, int y, const QTemporaryDir& home, QString* windowId,
                                    std::string appName = {})
    {
        qputenv("GSK_RENDERER", "cairo");
        start(program, {}, home.path(), true);
        *windowId = waitForWindow({"--onlyvisible", "--name", "^" + title + "$"});
        ASSERT_FALSE(windowId->isEmpty()) << program.toStdString() << " showed no window";
        if (appName.empty())
            appName = program.toStdString();
        // A page's controls may have a hidden twin (a header's view switcher
        // has one for narrow windows): one of them with a box will do.
        ASSERT_TRUE(waitFor([&] {
            for (const auto& frame : framesOf(appName, role, name, 4, nullptr, true, true))
                if (frame && frame->width > 0)
                    return true;
            return false;
        }, 60000)) << program.toStdString() << " showed no " << role << " “" << name << "”";
        ASSERT_TRUE(xdotool({"windowmove", "--sync", *windowId, QString::number(x), QString::number(y)}));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", *windowId}));
        ASSERT_TRUE(waitFor([&] { const auto c = clientOf(*windowId); return c && c->x > 100 && c->y > 100; }, 60000))
            << program.toStdString() << "'s window did not move away from the corner";
        pump(500);
    }

    // GNOME's text editor, as startGtk4AwayFromTheCorner starts it, with its
    // settings, drafts and the session it restores kept with this run: a run
    // before on this desktop left the switch on, or a draft.
    void startTextEditorAwayFromTheCorner(int x, int y, const QTemporaryDir& home, QString* windowId)
    {
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
        qputenv("XDG_STATE_HOME", (home.path() + "/state").toLocal8Bit());
        startGtk4AwayFromTheCorner("gnome-text-editor", "New Document \\(Draft\\) - Text Editor", "push button", "Open", x,
                                   y, home, windowId);
    }

    // GTK's widget factory, as startGtk4AwayFromTheCorner starts it, once it
    // shows the element `role` `name`, its settings kept with this run.
    void startWidgetFactoryAwayFromTheCorner(const char* role, const char* name, int x, int y,
                                             const QTemporaryDir& home, QString* windowId)
    {
        qputenv("GSETTINGS_BACKEND", "memory");
        startGtk4AwayFromTheCorner("gtk4-widget-factory", "GTK Widget Factory", role, name, x, y, home, windowId);
    }
};

// gnome-calculator (GTK 4.8): 7 × 8 = typed on its keypad, its window moved
// to the middle of the screen. Every press is stored with its button.
TEST_P(Toolkits, Gtk4CalculatorKeypadAwayFromTheCorner)
{
    if (QStandardPaths::findExecutable("gnome-calculator").isEmpty())
        GTEST_SKIP() << "gnome-calculator is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Gtk4CalculatorKeypadAwayFromTheCorner/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString windowId;
    startGtk4AwayFromTheCorner("gnome-calculator", "Calculator", "push button", "7 7", 347, 163, home, &windowId);
    if (HasFatalFailure())
        return;
    const std::optional<ScreenRect> client = clientOf(windowId);
    ASSERT_TRUE(client);
    // GTK 4 gives every box relative to its window, drawn centred in the X
    // window inside the margin of its border: the screen box of a key is
    // worked out here from the X geometry, and the calculator's display
    // confirms below that the keys pressed were the ones meant.
    const auto window = frameOf("gnome-calculator", "frame", "Calculator");
    ASSERT_TRUE(window);
    ASSERT_LE(window->width, client->width);
    struct Key {
        const char* atspiName;
        const char* label;
    };
    const Key keys[] = {{"7 7", "7"}, {"× ×", "×"}, {"8 8", "8"}, {"= =", "="}};
    std::vector<ScreenRect> boxes;
    for (const Key& key : keys) {
        const auto box = frameOf("gnome-calculator", "push button", key.atspiName, 0, nullptr, true);
        ASSERT_TRUE(box) << "no key " << key.label;
        boxes.push_back(gtk4OnScreen(*client, *window, *box));
    }
    pump(500);

    const bool person = GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    std::string display;
    const char* shown[] = {"7", "7×", "7×8", "56"};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        ASSERT_TRUE(clickAt(*tracker, boxes[i], person));
        // The next key waits until the calculator took this one.
        ASSERT_TRUE(waitFor([&] {
            return frameOf("gnome-calculator", "text", "GtkSourceView", 0, &display, true) && display == shown[i];
        }, 60000)) << "the calculator shows \"" << display << "\" after " << keys[i].label << ": the click missed its key";
    }
    pump(300);
    const auto events = tracker->stop();

    const ScreenSize screen = screenSize();
    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), std::size(keys));
    for (std::size_t i = 0; i < downs.size(); ++i) {
        SCOPED_TRACE(keys[i].label);
        ASSERT_TRUE(downs[i].element) << "stored with no element, source " << downs[i].elementSource.value_or("?");
        const std::string source = downs[i].elementSource.value_or("");
        EXPECT_EQ(downs[i].element->role, "AXButton") << "source " << source << ": "
                                                      << writeJsonText(JsonCoder<UIElementInfo>::encode(*downs[i].element));
        // GTK 4.8 names a key by its label and its text: "7 7".
        EXPECT_EQ(downs[i].element->title, keys[i].atspiName);
        // Its desktop file's name, or its window class where the file is not found.
        const std::string app = downs[i].element->appName.value_or("");
        EXPECT_TRUE(app == "Calculator" || app == "gnome-calculator") << app;
        // Stored where the key lies on the screen, not where it lies in its window.
        ASSERT_TRUE(downs[i].element->frame);
        EXPECT_NEAR(downs[i].element->frame->x * screen.width, boxes[i].x, 2) << "the key's frame is off the key";
        EXPECT_NEAR(downs[i].element->frame->y * screen.height, boxes[i].y, 2) << "the key's frame is off the key";
        EXPECT_TRUE(source == "lookup" || source == "rest") << source;
    }
    // Each press is a step named by its key, its repeated name shown once.
    EXPECT_EQ(stepTitles(events), (std::vector<std::string>{"Click “7”", "Click “×”", "Click “8”", "Click “=”"}));
}

// zenity's information dialog (GTK 3): its OK button closes the dialog on the
// click. An instant click closes it before the look-up runs; the element the
// pointer rested on is the click's.
TEST_P(Toolkits, DialogClosedByItsOkButton)
{
    if (QStandardPaths::findExecutable("zenity").isEmpty())
        GTEST_SKIP() << "zenity is not installed";
    const std::string filter = std::string("Speeds/Toolkits.DialogClosedByItsOkButton/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QProcess* dialog = start("zenity", {"--info", "--title", "Backup finished", "--text", "All 12 files were copied."},
                             home.path());
    const QString windowId = waitForWindow({"--onlyvisible", "--name", "^Backup finished$"});
    ASSERT_FALSE(windowId.isEmpty()) << "zenity showed no dialog";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto ok = waitForElement("zenity", "push button", "OK");
    ASSERT_TRUE(ok) << "the dialog showed no OK button";
    pump(500);

    const bool person = GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    // Both ways the pointer rests on the button first, as the hand does
    // (the hover is seen); then the click: held, or press and release at once.
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*ok)));
    ASSERT_TRUE(waitFor([&] { return !only(tracker->events(), Kind::hover).empty(); }, 60000)) << "no rest was seen";
    // The rest's own read of the button is queued once the rest is seen; a
    // busy machine may take a while to reach it. The hand stays a second,
    // so the instant click below tests the read kept from the rest, not how
    // soon a loaded look-up thread gets to it.
    pump(1000);
    if (person) {
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        pump(100);
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
    } else {
        ASSERT_TRUE(xdotool({"click", "1"}));
    }
    ASSERT_TRUE(waitFor([&] { return dialog->state() == QProcess::NotRunning; }, 60000)) << "the dialog did not close";
    pump(300);
    const auto events = tracker->stop();

    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_TRUE(downs[0].element) << "stored with no element, source " << downs[0].elementSource.value_or("?");
    EXPECT_EQ(downs[0].element->role, "AXButton");
    EXPECT_EQ(downs[0].element->title, "OK");
    // Read by the look-up when the dialog was still there, else from the rest.
    EXPECT_TRUE(downs[0].elementSource == "lookup" || downs[0].elementSource == "rest") << *downs[0].elementSource;
    EXPECT_EQ(stepTitles(events), std::vector<std::string>{"Click “OK”"});
}

// The element the recorder's look-up finds at the centre of `box`, read on
// the accessibility thread as the tracker reads it.
std::optional<UIElementInfo> lookedUpAt(const std::shared_ptr<AtspiAccessibility>& accessibility, const ScreenRect& box,
                                        std::chrono::seconds wait = std::chrono::seconds(30))
{
    auto result = std::make_shared<std::promise<std::optional<UIElementInfo>>>();
    auto answer = result->get_future();
    const ScreenSize size = screenSize();
    AccessibilityThread::shared().postBehindSignals([=] {
        ElementInspector inspector(DisplayBounds{0, 0, double(size.width), double(size.height)}, accessibility);
        result->set_value(lookUpPoint(inspector, box.x + box.width / 2, box.y + box.height / 2));
    });
    if (answer.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

// GTK 4's demonstration application tells File › Bold in a dialog of its
// own over its window, both away from the corner. GTK 4 gives
// every box relative to its own window, each window reading (0, 0): the X
// window under the point tells which of them it is, by its size. The main
// window, bigger and behind, must not stand for the dialog once the dialog's
// margin is known, whichever of the two is active.
// Looked up without a click: no pace to choose.
TEST_F(Toolkits, Gtk4DialogOverItsWindowIsLookedUpInTheDialog)
{
    if (QStandardPaths::findExecutable("gtk4-demo-application").isEmpty())
        GTEST_SKIP() << "gtk-4-examples is not installed";
    if (!insideSession("Toolkits.Gtk4DialogOverItsWindowIsLookedUpInTheDialog"))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString mainId;
    startGtk4AwayFromTheCorner("gtk4-demo-application", "Application Class", "menu item", "File", 530, 310, home, &mainId);
    if (HasFatalFailure())
        return;
    // File › Bold: the menu opened with a click, its fourth item chosen with the keyboard.
    const std::optional<ScreenRect> mainClient = clientOf(mainId);
    const auto mainBox = frameOf("gtk4-demo-application", "frame", "Application Class", 0, nullptr, true);
    const auto file = frameOf("gtk4-demo-application", "menu item", "File", 0, nullptr, true);
    ASSERT_TRUE(mainClient && mainBox && file) << "no File menu";
    const ScreenRect fileOnScreen = gtk4OnScreen(*mainClient, *mainBox, *file);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(fileOnScreen)));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitForElement("gtk4-demo-application", "menu item", "Bold", 0, true)) << "the File menu did not open";
    pump(500);
    ASSERT_TRUE(xdotool({"key", "--delay", "150", "Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(waitForElement("gtk4-demo-application", "label", "You activated action: \"bold\"", 0, true))
        << "no dialog told the action";
    QString dialogId;
    ASSERT_TRUE(waitFor([&] {
        QString ids;
        xdotool({"search", "--onlyvisible", "--class", "gtk4-demo-application"}, &ids);
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (id != mainId)
                dialogId = id;
        return !dialogId.isEmpty();
    }, 60000)) << "the dialog has no window of its own";
    std::optional<ScreenRect> client;
    ASSERT_TRUE(waitFor([&] { return (client = clientOf(dialogId)) && client->x > 100; }, 60000));
    const auto dialogBox = waitForElement("gtk4-demo-application", "dialog", "", 0, true);
    const auto closeBox = waitForElement("gtk4-demo-application", "push button", "_Close Close", 0, true);
    ASSERT_TRUE(dialogBox && closeBox) << "the dialog showed no Close button";
    ASSERT_LE(dialogBox->width, client->width);
    const ScreenRect close = gtk4OnScreen(*client, *dialogBox, *closeBox);
    pump(500);

    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    const auto expectClose = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto found = lookedUpAt(accessibility, close);
        ASSERT_TRUE(found) << "nothing found on the dialog's Close button";
        EXPECT_EQ(found->role, "AXButton");
        EXPECT_EQ(usefulLabel(&*found), "Close");
        EXPECT_EQ(found->popupKind, "dialog") << "read in " << found->windowTitle.value_or("no window");
    };
    expectClose("the dialog active, its margin not yet known");
    // The main window active, the dialog still above it.
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", mainId}));
    ASSERT_TRUE(waitFor([&] {
        QString active;
        return xdotool({"getactivewindow"}, &active) && active.trimmed() == mainId;
    }, 10000)) << "the main window did not become active";
    pump(500);
    expectClose("the main window active, the dialog's margin known");
}

// A busy application (GTK 4 building a tooltip on a loaded machine) answers
// the question of which states an object is in only after the look-up has
// stopped waiting for the call. The calculator's primary menu button is
// found by the boxes of its window's children (its icon has no accessible
// object of its own, so the toolkit answers no point inside it), each child
// taken only when shown: with its states not told, the box around the button
// was stored. Here the calculator tells every object's states late; the
// look-up asks again, waiting longer, and finds the button.
// Looked up without a click: no pace to choose.
TEST_F(Toolkits, Gtk4ButtonLookedUpWhileItsApplicationTellsItsStatesLate)
{
    if (QStandardPaths::findExecutable("gnome-calculator").isEmpty())
        GTEST_SKIP() << "gnome-calculator is not installed";
    if (!insideSession("Toolkits.Gtk4ButtonLookedUpWhileItsApplicationTellsItsStatesLate"))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    const QString slow = home.filePath("states-come-late");
    qputenv("LD_PRELOAD", QUORVA_SLOW_STATES_PRELOAD);
    qputenv("QUORVA_SLOW_STATES_FLAG", slow.toLocal8Bit());
    qputenv("QUORVA_SLOW_STATES_MS", "300"); // past a call's time-out, well within a patient one's
    QString windowId;
    startGtk4AwayFromTheCorner("gnome-calculator", "Calculator", "push button", "7 7", 347, 163, home, &windowId);
    for (const char* name : {"LD_PRELOAD", "QUORVA_SLOW_STATES_FLAG", "QUORVA_SLOW_STATES_MS"})
        qunsetenv(name);
    if (HasFatalFailure())
        return;
    const std::optional<ScreenRect> client = clientOf(windowId);
    const auto window = frameOf("gnome-calculator", "frame", "Calculator", 0, nullptr, true);
    // The mode's menu button comes first, then the primary menu's.
    const auto menu = frameOf("gnome-calculator", "push button", "GtkMenuButton", 1, nullptr, true);
    ASSERT_TRUE(client && window && menu) << "no primary menu button";
    const ScreenRect menuOnScreen = gtk4OnScreen(*client, *window, *menu);

    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    const auto expectPrimaryMenu = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto found = lookedUpAt(accessibility, menuOnScreen, std::chrono::seconds(90));
        ASSERT_TRUE(found) << "nothing found on the primary menu button";
        EXPECT_EQ(found->role, "AXButton") << writeJsonText(JsonCoder<UIElementInfo>::encode(*found));
        EXPECT_EQ(usefulLabel(&*found), "Primary menu");
    };
    expectPrimaryMenu("every answer in time");
    {
        QFile flag(slow);
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    }
    expectPrimaryMenu("its states told late");
    QFile::remove(slow);
}

// The pop-up shown with its box over the point that lets no click through
// there: none when the popover's shadow does not reach it.
struct ShownPopup {
    xcb_window_t window = 0;
    xcb_rectangle_t box{};
};
std::optional<ShownPopup> popupOver(xcb_connection_t* c, double x, double y)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr), &std::free);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &std::free);
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !attributes->override_redirect)
            continue;
        if (x >= geometry->x && y >= geometry->y && x < geometry->x + geometry->width && y < geometry->y + geometry->height)
            return ShownPopup{children[i], {geometry->x, geometry->y, geometry->width, geometry->height}};
    }
    return std::nullopt;
}

// A GTK 4 popover's pop-up takes clicks only where the popover is drawn: the
// shadow around the text editor's main menu, over the lower half of the
// button that opens it, lets them through to the button. Just shown, the
// pop-up takes them over its whole box for a moment (its input region comes
// after it is mapped), and a loaded machine's look-up of the press on the
// button may read it then: the popover was stored for the button, a click in
// an unnamed menu. Here the pop-up takes input over its whole box while the
// look-up begins, and gets its own region back while the look-up reads.
// Looked up without a click: no pace to choose.
TEST_F(Toolkits, Gtk4MenuButtonLookedUpUnderThePopoverItJustOpened)
{
    if (QStandardPaths::findExecutable("gnome-text-editor").isEmpty())
        GTEST_SKIP() << "gnome-text-editor is not installed";
    if (!insideSession("Toolkits.Gtk4MenuButtonLookedUpUnderThePopoverItJustOpened"))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString mainId;
    startTextEditorAwayFromTheCorner(380, 160, home, &mainId);
    if (HasFatalFailure())
        return;
    const std::optional<ScreenRect> client = clientOf(mainId);
    const auto window = frameOf("gnome-text-editor", "frame", "New Document (Draft) - Text Editor", 0, nullptr, true);
    const auto menu = frameOf("gnome-text-editor", "push button", "Menu", 0, nullptr, true);
    ASSERT_TRUE(client && window && menu) << "no main menu button";
    const ScreenRect menuOnScreen = gtk4OnScreen(*client, *window, *menu);
    const double x = menuOnScreen.x + menuOnScreen.width / 2;
    const double y = menuOnScreen.y + menuOnScreen.height / 2;

    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    const auto found = lookedUpAt(accessibility, menuOnScreen);
    ASSERT_TRUE(found && usefulLabel(&*found) == "Menu") << "the main menu button is not found with its menu closed";

    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(menuOnScreen)));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitForElement("gnome-text-editor", "menu item", "Preferences", 0, true)) << "the main menu did not open";
    pump(500);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(Desktop::shared().display().c_str(), nullptr),
                                                                   &xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(c.get()));
    const auto popup = popupOver(c.get(), x, y);
    ASSERT_TRUE(popup) << "no pop-up over the main menu button";
    ASSERT_TRUE(windows->letsClicksThroughAt(popup->window, x, y)) << "the popover's pop-up takes the button's clicks";
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> own(
        xcb_shape_get_rectangles_reply(c.get(), xcb_shape_get_rectangles(c.get(), popup->window, XCB_SHAPE_SK_INPUT),
                                       nullptr),
        &std::free);
    ASSERT_TRUE(own);
    const std::vector<xcb_rectangle_t> region(xcb_shape_get_rectangles_rectangles(own.get()),
                                              xcb_shape_get_rectangles_rectangles(own.get())
                                                  + xcb_shape_get_rectangles_rectangles_length(own.get()));
    const auto setRegion = [&](const std::vector<xcb_rectangle_t>& rectangles) {
        xcb_shape_rectangles(c.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, popup->window, 0, 0,
                             static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
        std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr)); // done once answered
    };
    setRegion({{0, 0, popup->box.width, popup->box.height}});
    const auto hit = windows->windowAt(x, y);
    ASSERT_TRUE(hit && hit->window == popup->window) << "the pop-up does not take the point over its whole box";

    // The look-up begins with the whole box taking input; the popover's own
    // region is back a moment after (the look-up reads for a while before it
    // settles on the popover itself).
    auto begun = std::make_shared<std::promise<void>>();
    auto result = std::make_shared<std::promise<std::optional<UIElementInfo>>>();
    auto answer = result->get_future();
    const ScreenSize size = screenSize();
    AccessibilityThread::shared().postBehindSignals([=] {
        ElementInspector inspector(DisplayBounds{0, 0, double(size.width), double(size.height)}, accessibility);
        begun->set_value();
        result->set_value(lookUpPoint(inspector, x, y));
    });
    ASSERT_EQ(begun->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setRegion(region);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto pressed = answer.get();
    ASSERT_TRUE(pressed) << "nothing found on the main menu button";
    EXPECT_EQ(pressed->role, "AXButton") << writeJsonText(JsonCoder<UIElementInfo>::encode(*pressed));
    EXPECT_EQ(usefulLabel(&*pressed), "Menu");
    xdotool({"key", "Escape"});
}

// GTK 4's icon browser, its window away from the corner: a category chosen
// from its list view, an icon from its grid view, whose details open in a
// dialog, and the dialog's Copy to Clipboard. The list's and the grid's items
// have no names of their own, only the labels they show.
TEST_P(Toolkits, Gtk4ListAndGridItemsAreNamedByTheirLabels)
{
    if (QStandardPaths::findExecutable("gtk4-icon-browser").isEmpty())
        GTEST_SKIP() << "gtk-4-examples is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Gtk4ListAndGridItemsAreNamedByTheirLabels/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString windowId;
    startGtk4AwayFromTheCorner("gtk4-icon-browser", "Icon Browser", "label", "Network", 400, 200, home, &windowId);
    if (HasFatalFailure())
        return;
    const std::optional<ScreenRect> client = clientOf(windowId);
    const auto window = frameOf("gtk4-icon-browser", "frame", "Icon Browser", 0, nullptr, true);
    ASSERT_TRUE(client && window);
    ASSERT_LE(window->width, client->width);
    // The screen box of an element GTK 4 gives relative to its window.
    const auto onScreen = [&](const std::string& label) -> std::optional<ScreenRect> {
        const auto box = waitForElement("gtk4-icon-browser", "label", label, 0, true);
        if (!box)
            return std::nullopt;
        return gtk4OnScreen(*client, *window, *box);
    };
    // Where it shows once the grid stopped laying it out: a person clicks
    // what they see once it stays put.
    const auto settledOnScreen = [&](const std::string& label) {
        return test::onceItStaysPut([&] { return onScreen(label); }, [] { pump(200); });
    };

    const bool person = GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    const auto network = onScreen("Network");
    ASSERT_TRUE(network);
    ASSERT_TRUE(clickAt(*tracker, *network, person));
    // The grid shows the category's icons once the click took.
    ASSERT_TRUE(onScreen("network-offline")) << "the click on “Network” did not show its icons";
    pump(person ? 800 : 300);
    const auto offline = settledOnScreen("network-offline");
    ASSERT_TRUE(offline);
    ASSERT_TRUE(clickAt(*tracker, *offline, person));
    // The icon clicked opens its details in a dialog of its own.
    std::optional<ScreenRect> details;
    QString detailsId;
    ASSERT_TRUE(waitFor([&] {
        QString ids;
        xdotool({"search", "--onlyvisible", "--class", "gtk4-icon-browser"}, &ids);
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (id != windowId)
                detailsId = id;
        return !detailsId.isEmpty() && (details = clientOf(detailsId));
    }, 60000)) << "the click on “network-offline” showed no details";
    const auto dialog = waitForElement("gtk4-icon-browser", "dialog", "network-offline", 0, true);
    const auto copy = waitForElement("gtk4-icon-browser", "push button", "Copy to Clipboard", 0, true);
    ASSERT_TRUE(dialog && copy) << "the details showed no Copy to Clipboard";
    details = clientOf(detailsId);
    ASSERT_TRUE(details);
    const ScreenRect copyOnScreen = gtk4OnScreen(*details, *dialog, *copy);
    pump(person ? 800 : 300);
    ASSERT_TRUE(clickAt(*tracker, copyOnScreen, person));
    pump(person ? 800 : 300);
    const auto events = tracker->stop();

    expectPressedElements(events, {{"AXListItem", "Network"}, {"AXCell", "network-offline"}, {"AXButton", "Copy to Clipboard"}},
                          NamedBy::step);
    EXPECT_EQ(stepTitles(events),
              (std::vector<std::string>{"Click “Network”", "Click “network-offline”", "Click “Copy to Clipboard”"}));
}

// GNOME's text editor (GTK 4 with libadwaita), its preferences in a window
// of their own away from the corner: a switch turned on, a style scheme
// picked from a grid of previews (each a box described by the scheme's name,
// drawing sample text in a text view) and the window's Close button.
TEST_P(Toolkits, Gtk4PreferencesSwitchStyleAndClose)
{
    if (QStandardPaths::findExecutable("gnome-text-editor").isEmpty())
        GTEST_SKIP() << "gnome-text-editor is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Gtk4PreferencesSwitchStyleAndClose/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString mainId;
    startTextEditorAwayFromTheCorner(200, 150, home, &mainId);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(xdotool({"key", "ctrl+comma"}));
    QString prefsId;
    ASSERT_TRUE(!(prefsId = waitForWindow({"--onlyvisible", "--name", "^Preferences$"})).isEmpty())
        << "the preferences did not open";
    ASSERT_TRUE(waitForElement("gnome-text-editor", "check box", "Highlight Current Line", 0, true));
    ASSERT_TRUE(xdotool({"windowmove", "--sync", prefsId, "700", "220"}));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", prefsId}));
    std::optional<ScreenRect> client;
    ASSERT_TRUE(waitFor([&] { return (client = clientOf(prefsId)) && client->x > 600; }, 60000))
        << "the preferences did not move away from the corner";
    pump(500);
    client = clientOf(prefsId);
    const auto window = frameOf("gnome-text-editor", "frame", "Preferences", 0, nullptr, true);
    const auto highlight = frameOf("gnome-text-editor", "check box", "Highlight Current Line", 0, nullptr, true);
    // The third scheme is "Classic" (they are listed by name); each preview is named after its type.
    const auto classic = frameOf("gnome-text-editor", "filler", "GtkSourceStyleSchemePreview", 2, nullptr, true);
    ASSERT_TRUE(client && window && highlight && classic);
    ASSERT_LE(window->width, client->width);
    // The main window has a Close button of its own: this one lies in the preferences.
    std::optional<ScreenRect> close;
    for (const auto& found : framesOf("gnome-text-editor", "push button", "Close", 3, nullptr, true))
        if (!close && found && found->x + found->width <= window->width)
            close = found;
    ASSERT_TRUE(close) << "the preferences have no Close button";

    const bool person = GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, gtk4OnScreen(*client, *window, *highlight), person));
    pump(person ? 800 : 300);
    ASSERT_TRUE(clickAt(*tracker, gtk4OnScreen(*client, *window, *classic), person));
    pump(person ? 800 : 300);
    ASSERT_TRUE(clickAt(*tracker, gtk4OnScreen(*client, *window, *close), person));
    ASSERT_TRUE(waitFor([&] { return waitForWindow({"--onlyvisible", "--name", "^Preferences$"}, 200).isEmpty(); }, 10000))
        << "the preferences did not close";
    pump(person ? 800 : 300);
    const auto events = tracker->stop();

    expectPressedElements(events, {{"AXCheckBox", "Highlight Current Line"}, {"AXCell", "Classic"}, {"AXButton", "Close"}},
                          NamedBy::step);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(only(events, Kind::down)[0].controlChanged, true) << "no change was told of the switch turned on";
}

// Keeps the accessibility thread, where every look-up runs, busy for `ms`
// from now on: as on a loaded machine, the point of a click made meanwhile is
// read only once its application has handled the click.
void holdAccessibilityThread(int ms)
{
    auto started = std::make_shared<std::promise<void>>();
    auto running = started->get_future();
    AccessibilityThread::shared().post([started, ms] {
        started->set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    running.wait_for(std::chrono::seconds(30));
}

// GNOME Clocks' stopwatch (GTK 4, libadwaita): its Start button becomes
// Pause as it is clicked, Pause becomes Resume and Resume Pause again, and
// the Lap button beside it becomes Clear. Each click is read only after the
// stopwatch renamed its button (the look-up held up, as on a loaded
// machine), with the pointer jumping onto the button and clicking at once
// (no read at rest) or resting first. Each press is named as the button was
// when pressed: a rename told before the press (Pause, Clear) tells the name
// it had; the very first (Start), when read after the click, is marked as
// told only after the press, for the step to read the button's text off the
// screen.
TEST_P(Toolkits, Gtk4StopwatchButtonsRenamedByTheirClicks)
{
    if (QStandardPaths::findExecutable("gnome-clocks").isEmpty())
        GTEST_SKIP() << "gnome-clocks is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Gtk4StopwatchButtonsRenamedByTheirClicks/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString windowId;
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    startGtk4AwayFromTheCorner("gnome-clocks", "Clocks", "page tab", "Stopwatch", 420, 180, home, &windowId,
                               "org.gnome.clocks");
    if (HasFatalFailure())
        return;
    const std::string app = "org.gnome.clocks";
    // Each page keeps its controls, hidden, and the header's view switcher
    // has a twin for narrow windows: the one with a box is the one shown.
    // The widest of them, should the twin have a box while the header lays out.
    const auto shown = [&](const char* role, const char* name, int limitMs = 60000) -> std::optional<ScreenRect> {
        std::optional<ScreenRect> found;
        waitFor([&] {
            for (const auto& box : framesOf(app, role, name, 4, nullptr, true))
                if (box && box->width > 0 && (!found || box->width > found->width))
                    found = box;
            return found.has_value();
        }, limitMs);
        return found;
    };
    const std::optional<ScreenRect> client = clientOf(windowId);
    const auto window = frameOf(app, "frame", "ClocksWindow", 0, nullptr, true);
    const auto tab = shown("page tab", "Stopwatch");
    ASSERT_TRUE(client && window && tab) << "no Stopwatch tab";
    ASSERT_LE(window->width, client->width);
    const auto buttonShown = [&](const char* name) -> std::optional<ScreenRect> {
        const auto box = shown("push button", name);
        if (!box)
            return std::nullopt;
        pump(300); // drawn, not only described
        return gtk4OnScreen(*client, *window, *box);
    };

    // The stopwatch's page, opened before the recording: a click a loaded
    // Clocks, still starting, lets pass is clicked again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        // Read anew after a try: the window may have been laid out again.
        const auto where = attempt == 0 ? tab : shown("page tab", "Stopwatch");
        const auto nowClient = attempt == 0 ? client : clientOf(windowId);
        const auto nowWindow = attempt == 0 ? window : frameOf(app, "frame", "ClocksWindow", 0, nullptr, true);
        ASSERT_TRUE(where && nowClient && nowWindow);
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(gtk4OnScreen(*nowClient, *nowWindow, *where))));
        pump(300);
        ASSERT_TRUE(xdotool({"click", "1"}));
        opened = shown("push button", "Start Start", 10000).has_value();
    }
    if (!opened) {
        // What the desktop showed, for whoever looks into it.
        const ScreenSize screen = screenSize();
        QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                                     QString("%1x%2").arg(screen.width).arg(screen.height), "-i",
                                     qEnvironmentVariable("DISPLAY"), "-frames:v", "1",
                                     QDir::temp().filePath("stopwatch-not-opened.png")});
        FAIL() << "the Stopwatch tab did not open its page (the desktop: "
               << QDir::temp().filePath("stopwatch-not-opened.png").toStdString() << ")";
    }

    const bool person = GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    const struct {
        const char* pressed; // the button's name as pressed
        const char* becomes; // the name the click gives it
    } clicks[] = {{"Start Start", "Pause Pause"},
                  {"Pause Pause", "Resume Resume"},
                  {"Resume Resume", "Pause Pause"},
                  {"Pause Pause", "Resume Resume"},
                  {"Clear", "Start Start"}};
    for (std::size_t i = 0; i < std::size(clicks); ++i) {
        const auto& click = clicks[i];
        SCOPED_TRACE(click.pressed);
        auto box = buttonShown(click.pressed);
        ASSERT_TRUE(box) << "the stopwatch shows no " << click.pressed;
        // Pause takes Start's place: the hand comes to it anew, a little aside.
        box->x += 6.0 * static_cast<double>(i);
        if (person) {
            // The rest, and its read, before the look-up is held up.
            const std::size_t hovers = only(tracker->events(), Kind::hover).size();
            ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*box)));
            ASSERT_TRUE(waitFor([&] { return only(tracker->events(), Kind::hover).size() > hovers; }, 60000));
            ASSERT_TRUE(accessibilityThreadCaughtUp());
        }
        holdAccessibilityThread(400);
        ASSERT_TRUE(clickAt(*tracker, *box, person, false));
        ASSERT_TRUE(shown("push button", click.becomes))
            << "the click did not make " << click.pressed << " " << click.becomes;
        pump(person ? 800 : 300);
    }
    const auto events = tracker->stop();

    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), std::size(clicks));
    for (const auto& down : downs)
        ASSERT_TRUE(down.element) << "a press stored with no element, source " << down.elementSource.value_or("?");
    // The first click: read at rest, or read after the click and marked.
    const std::string start = downs[0].element->title.value_or("");
    if (start == "Pause Pause")
        EXPECT_EQ(downs[0].nameToldAfterPress, true) << "Start read as Pause, not marked";
    else
        EXPECT_EQ(start, "Start Start") << "source " << downs[0].elementSource.value_or("?");
    for (std::size_t i = 1; i < std::size(clicks); ++i) {
        SCOPED_TRACE(clicks[i].pressed);
        EXPECT_EQ(downs[i].element->title, clicks[i].pressed) << "source " << downs[i].elementSource.value_or("?");
        EXPECT_FALSE(downs[i].nameToldAfterPress) << "a button told its name before the press was marked";
    }
}

// GTK 4's widget factory: a click on its spin button's "+" steps the value
// from 50 to 51, a change drawn a hand's width from the click, which GTK 4
// tells only as the spin button's new text. The press is marked as changing
// its control, so that a small change far from the click still makes a step.
TEST_P(Toolkits, Gtk4SpinButtonArrowStepsItsValue)
{
    if (QStandardPaths::findExecutable("gtk4-widget-factory").isEmpty())
        GTEST_SKIP() << "gtk-4-examples is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Gtk4SpinButtonArrowStepsItsValue/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString windowId;
    startWidgetFactoryAwayFromTheCorner("spin button", "GtkSpinButton", 250, 120, home, &windowId);
    if (HasFatalFailure())
        return;
    const std::string app = "gtk4-widget-factory";
    const std::optional<ScreenRect> client = clientOf(windowId);
    const auto window = frameOf(app, "frame", "GTK Widget Factory", 0, nullptr, true);
    std::string value;
    const auto spin = frameOf(app, "spin button", "GtkSpinButton", 0, &value, true);
    ASSERT_TRUE(client && window && spin) << "no spin button";
    ASSERT_EQ(value, "50");
    // Its "+" is the square at its right end.
    const ScreenRect onScreen = gtk4OnScreen(*client, *window, *spin);
    const ScreenRect plus{onScreen.x + onScreen.width - onScreen.height, onScreen.y, onScreen.height, onScreen.height};

    const bool person = GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, plus, person));
    ASSERT_TRUE(waitFor([&] { return frameOf(app, "spin button", "GtkSpinButton", 0, &value, true) && value == "51"; },
                        10000))
        << "the spin button shows " << value << ": the click missed its +";
    pump(person ? 800 : 300);
    const auto events = tracker->stop();

    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_TRUE(downs[0].element) << "stored with no element, source " << downs[0].elementSource.value_or("?");
    EXPECT_EQ(downs[0].element->role, "AXIncrementor");
    EXPECT_EQ(downs[0].controlChanged, true) << "the stepped value was not heard";
}

// GTK's widget factory (GTK 4.8), its second page: a list whose rows hold a
// label and a control, "Row 1" a switch and "Row 6" a check button. GTK 4.8
// tells its switch as a check box (only its action, "toggle", tells it
// apart): the switch is turned on, the check button ticked, the switch
// turned off, each step worded by what the click did to its control.
TEST_P(Toolkits, Gtk4SwitchIsTurnedOnAndOff)
{
    if (QStandardPaths::findExecutable("gtk4-widget-factory").isEmpty())
        GTEST_SKIP() << "gtk-4-examples is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Gtk4SwitchIsTurnedOnAndOff/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QString windowId;
    startWidgetFactoryAwayFromTheCorner("page tab", "Page _2", 200, 110, home, &windowId);
    if (HasFatalFailure())
        return;
    const std::string app = "gtk4-widget-factory";
    const std::optional<ScreenRect> client = clientOf(windowId);
    const auto window = frameOf(app, "frame", "GTK Widget Factory", 0, nullptr, true);
    const auto tab = frameOf(app, "page tab", "Page _2", 0, nullptr, true);
    ASSERT_TRUE(client && window && tab);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(gtk4OnScreen(*client, *window, *tab)) + QStringList{"click", "1"}));
    const auto row1 = waitForElement(app, "label", "Row 1", 0, true);
    const auto row6 = waitForElement(app, "label", "Row 6", 0, true);
    ASSERT_TRUE(row1 && row6) << "the second page did not show its list";
    pump(500);
    // The control on a label's row: of those of `role` and `name` level
    // with the label and right of it, the nearest (the hidden first page
    // keeps its boxes, a switch among them level with "Row 1" further right).
    const auto onRowOf = [&](const ScreenRect& label, const char* role, const char* name) -> std::optional<ScreenRect> {
        std::optional<ScreenRect> nearest;
        for (const auto& control : framesOf(app, role, name, 8, nullptr, true))
            if (control && control->width > 0 && control->x > label.x + label.width
                && std::abs((control->y + control->height / 2) - (label.y + label.height / 2)) < 8
                && (!nearest || control->x < nearest->x))
                nearest = control;
        if (!nearest)
            return std::nullopt;
        return gtk4OnScreen(*client, *window, *nearest);
    };
    const auto toggle = onRowOf(*row1, "check box", "GtkSwitch");
    const auto check = onRowOf(*row6, "check box", "GtkCheckButton");
    ASSERT_TRUE(toggle) << "no switch on “Row 1”";
    ASSERT_TRUE(check) << "no check button on “Row 6”";

    const bool person = GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    for (const ScreenRect& control : {*toggle, *check, *toggle}) {
        ASSERT_TRUE(clickAt(*tracker, control, person));
        pump(person ? 800 : 400);
    }
    const auto events = tracker->stop();

    const auto downs = only(events, Kind::down);
    ASSERT_EQ(downs.size(), 3u);
    for (const std::size_t i : {0u, 2u}) {
        ASSERT_TRUE(downs[i].element) << "stored with no element, source " << downs[i].elementSource.value_or("?");
        EXPECT_EQ(downs[i].element->subrole, "AXSwitch")
            << "press " << i + 1 << " on " << downs[i].element->role.value_or("?") << " “"
            << downs[i].element->title.value_or("") << "”, source " << downs[i].elementSource.value_or("?");
    }
    EXPECT_EQ(downs[0].turnedOn, true) << "the switch was not told turned on";
    EXPECT_EQ(downs[2].turnedOn, false) << "the switch was not told turned off";
    EXPECT_EQ(stepTitles(events),
              (std::vector<std::string>{"Turn on “Row 1”", "Select “Row 6”", "Turn off “Row 1”"}));
}

// Chromium on the page at `address`, its page read by the accessibility bus.
void startChromium(Toolkits& test, const QTemporaryDir& home, const QString& address)
{
    test.start("chromium", {"--no-sandbox", "--test-type", "--disable-gpu", "--disable-quic", "--no-first-run",
                            "--disable-background-networking", "--disable-component-update", "--disable-sync",
                            "--force-renderer-accessibility", "--password-store=basic",
                            "--user-data-dir=" + home.path() + "/profile", "--window-position=0,0",
                            "--window-size=900,700", address},
               home.path());
}

// A browser showing the order form.
struct Browser {
    const char* program;
    const char* accessibleName; // the application's name on the accessibility bus
};

// Whether the browser told that the option `title` of the list whose opener
// lies at `opener` became selected at a host uptime from `since` on: the
// chosen option's own signal, heard whatever the select marks meanwhile.
bool toldSelectedSince(const std::shared_ptr<AtspiAccessibility>& accessibility, const ScreenRect& opener,
                       const std::string& title, double since)
{
    auto answer = std::make_shared<std::promise<bool>>();
    auto told = answer->get_future();
    AccessibilityThread::shared().post([accessibility, answer, opener, title, since] {
        AccessibleElementRef at = accessibility->elementAt(opener.x + opener.width / 2, opener.y + opener.height / 2);
        // The opener, or a part of it: its options lie at most two levels
        // below it (a list between).
        for (int up = 0; at && up < 2 && at->text("AXRole") != "AXPopUpButton"; ++up)
            at = at->element("AXParent");
        std::vector<AccessibleElementRef> level = at ? at->children(50) : std::vector<AccessibleElementRef>{};
        for (int depth = 0; depth < 2; ++depth) {
            std::vector<AccessibleElementRef> next;
            for (const auto& child : level) {
                if (child->text("AXTitle") == title) {
                    const auto identity = child->identity();
                    answer->set_value(identity && accessibility->optionSelectedSince(*identity, since));
                    return;
                }
                auto below = child->children(50);
                next.insert(next.end(), below.begin(), below.end());
            }
            level = std::move(next);
        }
        answer->set_value(false);
    });
    return told.wait_for(std::chrono::seconds(10)) == std::future_status::ready && told.get();
}

// The order form on a page served from 127.0.0.1, every control clicked, as
// `browser` shows it (started by `launch` with the page's address); the list's
// option chosen is "Medium", its opener "Size".
void recordOrderForm(Toolkits& test, const Browser& browser, const std::function<void(const QString&)>& launch)
{
    test::LocalPageServer server(kOrderForm);
    ASSERT_NE(server.port(), 0);
    launch("http://127.0.0.1:" + QString::number(server.port()) + "/");
    const QString windowId = waitForWindow({"--onlyvisible", "--name", "^Order form"}, 60000);
    ASSERT_FALSE(windowId.isEmpty()) << browser.program << " showed no page";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto name = waitForElement(browser.accessibleName, "entry", "Full name");
    ASSERT_TRUE(name) << browser.program << " did not show the form";
    const auto password = waitForElement(browser.accessibleName, "password text", "Password");
    const auto size = waitForElement(browser.accessibleName, "combo box", "Size");
    const auto gift = waitForElement(browser.accessibleName, "check box", "Gift wrap");
    const auto send = waitForElement(browser.accessibleName, "push button", "Send order");
    ASSERT_TRUE(password && size && gift && send);
    pump(500);

    const bool person = test.GetParam().delayMs >= 100;
    const QString delay = QString::number(test.GetParam().delayMs);
    const std::string secret = "Kp4%vR2m";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, *name, person));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "Ada"}));
    ASSERT_TRUE(clickAt(*tracker, *password, person));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, QString::fromStdString(secret)}));
    ASSERT_TRUE(clickAt(*tracker, *size, person));
    // The open list: a window right below the drop-down, one row per option.
    std::optional<ScreenRect> list;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& entry : windows->onScreenWindows())
            if (entry.bounds && std::abs(entry.bounds->y - (size->y + size->height)) < 12
                && std::abs(entry.bounds->x - size->x) < 12 && entry.bounds->height > 2 * size->height)
                list = entry.bounds;
        return list.has_value();
    }, 10000)) << "the list did not open";
    pump(person ? 500 : 200);
    const ScreenRect medium{list->x, list->y + list->height / 3, list->width, list->height / 3};
    const double choosing = hostUptimeSeconds();
    ASSERT_TRUE(clickAt(*tracker, medium, person));
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, *gift, person));
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, *send, person));
    ASSERT_FALSE(waitForWindow({"--name", "^Sent Medium gift"}, 10000).isEmpty()) << "the page did not get the choices";
    pump(300);
    const auto events = tracker->stop();

    expectPressedElements(events,
                          {{"AXTextField", "Full name"}, {"AXTextField", "Password"}, {"AXPopUpButton", "Size"},
                           {"AXMenuItem", "Medium"}, {"AXCheckBox", "Gift wrap"}, {"AXButton", "Send order"}},
                          NamedBy::title);
    if (::testing::Test::HasFatalFailure())
        return;
    const auto downs = only(events, Kind::down);
    EXPECT_EQ(downs[1].element->subrole, "AXSecureTextField");
    // The page told that the box was ticked; a field clicked into and the
    // button changed no state of theirs.
    EXPECT_EQ(downs[4].controlChanged, true) << "no change was told of the box ticked";
    EXPECT_FALSE(downs[0].controlChanged);
    EXPECT_FALSE(downs[5].controlChanged);
    const auto titles = stepTitles(events);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Choose “Medium”"), titles.end()) << "no step chooses from the list";
    // The choice is known from the option's own signal, not only from what
    // the select marks once it has the focus again.
    EXPECT_TRUE(toldSelectedSince(accessibility, *size, "Medium", choosing))
        << browser.program << " told of no option selected by the click";

    std::vector<std::string> texts{writeJsonText(JsonCoder<std::vector<TimelineEvent>>::encode(events))};
    PipelineDebugLog log;
    log.logInputs(events);
    texts.push_back(log.encode(1, now()));
    expectNowhere(secret, texts);
}

// Firefox ESR opens its drop-down list on the press, as a pop-up window its
// accessibility tree leaves out (its options have no box): the option chosen
// is the one it highlighted under the pointer.
TEST_P(Toolkits, FirefoxFormEveryControl)
{
    if (QStandardPaths::findExecutable("firefox-esr").isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed";
    const std::string filter = std::string("Speeds/Toolkits.FirefoxFormEveryControl/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    ASSERT_TRUE(test::writeQuietFirefoxProfile(home.path() + "/profile"));
    qputenv("GNOME_ACCESSIBILITY", "1");
    recordOrderForm(*this, Browser{"firefox-esr", "Firefox"}, [&](const QString& address) {
        start("firefox-esr", {"--no-remote", "--new-instance", "--profile", home.path() + "/profile", address}, home.path());
    });
}

// Chromium shows its open list as a top-level window without children; the
// options stay in the page beside the one that has the focus.
TEST_P(Toolkits, ChromiumFormEveryControl)
{
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    const std::string filter = std::string("Speeds/Toolkits.ChromiumFormEveryControl/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    recordOrderForm(*this, Browser{"chromium", "Chromium"},
                    [&](const QString& address) { startChromium(*this, home, address); });
}

// A sign-in by pass code whose page moves the focus on by itself once the
// code is whole, as many do: the keys after the code's last one reach the
// e-mail field with no press nor Tab between. Nothing of the code may show,
// whichever field the focus was read in after each of its keys. (The
// address goes as bullets too: no press nor key the recorder saw took the
// focus away from the code.)
// One pace: the page moves on at the fourth key, however fast it came.
TEST_F(Toolkits, ChromiumPassCodeThatMovesTheFocusOnByItself)
{
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    if (!insideSession("Toolkits.ChromiumPassCodeThatMovesTheFocusOnByItself"))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    test::LocalPageServer server(kPassCodePage);
    ASSERT_NE(server.port(), 0);
    QTemporaryDir home;
    startChromium(*this, home, "http://127.0.0.1:" + QString::number(server.port()) + "/");
    const QString windowId = waitForWindow({"--onlyvisible", "--name", "^Sign in by code"}, 60000);
    ASSERT_FALSE(windowId.isEmpty()) << "chromium showed no page";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto code = waitForElement("Chromium", "password text", "Pass code");
    ASSERT_TRUE(code) << "chromium did not show the form";
    pump(500);

    const std::string secret = "Zq%7";
    const std::string mail = "ada@example.org";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, *code, false));
    ASSERT_TRUE(xdotool({"type", "--delay", "12", QString::fromStdString(secret)}));
    pump(300); // the page has moved the focus to the e-mail field
    ASSERT_TRUE(xdotool({"type", "--delay", "12", QString::fromStdString(mail)}));
    ASSERT_FALSE(waitForWindow({"--name", "^Code sent"}, 10000).isEmpty()) << "the page did not get the e-mail address";
    pump(500);
    const auto events = tracker->stop();

    const auto keys = only(events, Kind::key);
    ASSERT_EQ(keys.size(), secret.size() + mail.size()) << "keys were lost";
    for (std::size_t i = 0; i < secret.size(); ++i)
        EXPECT_EQ(keys[i].key->text, "•") << "key " << i << " of the code";
    std::vector<std::string> texts{writeJsonText(JsonCoder<std::vector<TimelineEvent>>::encode(events))};
    PipelineDebugLog log;
    log.logInputs(events);
    texts.push_back(log.encode(1, now()));
    for (std::size_t at = 0; at + 3 <= secret.size(); ++at)
        expectNowhere(secret.substr(at, 3), texts);
}

// A Qt configuration tool (qt5ct, qt6ct): two radio buttons and a choice
// from its style list. Qt shows an open list as a pop-up window the
// accessibility tree leaves out, its options under the list's opener, the
// one under the pointer focused.
void recordQtConfigurationTool(Toolkits& test, const char* program, const char* windowTitle)
{
    QTemporaryDir home;
    test.start(program, {}, home.path());
    const QString windowId = waitForWindow({"--onlyvisible", "--name", QString("^") + windowTitle + "$"});
    ASSERT_FALSE(windowId.isEmpty()) << program << " showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto custom = waitForElement(program, "radio button", "Custom");
    const auto standard = waitForElement(program, "radio button", "Default");
    const auto style = waitForElement(program, "combo box", "Fusion");
    ASSERT_TRUE(custom && standard && style) << program << " did not show its appearance page";
    pump(500);

    const bool person = test.GetParam().delayMs >= 100;
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, *custom, person));
    pump(300);
    ASSERT_TRUE(clickAt(*tracker, *style, person));
    // Qt 5 gives the options of a closed list boxes at the screen's corner:
    // the list is open once its option lies by its opener.
    std::optional<ScreenRect> option;
    ASSERT_TRUE(waitFor([&] {
        option = frameOf(program, "list item", "Windows");
        return option && option->width > 0 && std::abs(option->y - style->y) < 4 * style->height
               && option->x < style->x + style->width;
    }, 60000)) << "the style list did not open";
    // The open list lies over its opener, as wide as it; Qt 5 gives its
    // options the width of the widest page instead: the part over the
    // opener is where a person clicks.
    const double left = std::max(option->x, style->x);
    const double right = std::min(option->x + option->width, style->x + style->width);
    ASSERT_GT(right, left) << "the open list does not lie over its opener";
    option->x = left;
    option->width = right - left;
    pump(person ? 500 : 200);
    ASSERT_TRUE(clickAt(*tracker, *option, person));
    ASSERT_TRUE(waitForElement(program, "combo box", "Windows")) << "the choice did not reach the list";
    pump(500);
    // The style chosen lays the window out anew: the button is found again.
    const auto standardNow = waitForElement(program, "radio button", "Default");
    ASSERT_TRUE(standardNow);
    ASSERT_TRUE(clickAt(*tracker, *standardNow, person));
    pump(500);
    const auto events = tracker->stop();

    expectPressedElements(
        events,
        {{"AXRadioButton", "Custom"}, {"AXPopUpButton", "Style:"}, {"AXListItem", "Windows"}, {"AXRadioButton", "Default"}},
        NamedBy::title);
    if (::testing::Test::HasFatalFailure())
        return;
    const auto downs = only(events, Kind::down);
    // Qt names the list by the choice it shows; its label names it, the choice is its value.
    EXPECT_EQ(downs[1].element->value, "Fusion");
    EXPECT_EQ(downs[2].element->popupKind, "list");
    // Qt told that each radio button pressed turned on.
    EXPECT_EQ(downs[0].controlChanged, true) << "no change was told of “Custom” turned on";
    EXPECT_EQ(downs[3].controlChanged, true) << "no change was told of “Default” turned on";
    const auto titles = stepTitles(events);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Choose “Windows”"), titles.end()) << "no step chooses from the list";
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Open the “Style” menu"), titles.end())
        << "the list is not named by its label";
    PipelineDebugLog log;
    const auto actions = cleanUpActions(events, ActionCleanupSettings::standard(), &log, events.back().time + 1);
    const auto choice = std::find_if(actions.begin(), actions.end(), [](const UserAction& a) { return a.chosenFrom; });
    ASSERT_NE(choice, actions.end()) << "no choice from the list";
    EXPECT_EQ(choice->chosenFrom, "Style");
}

TEST_P(Toolkits, Qt5RadioButtonsAndAListChoice)
{
    if (QStandardPaths::findExecutable("qt5ct").isEmpty())
        GTEST_SKIP() << "qt5ct is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Qt5RadioButtonsAndAListChoice/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    recordQtConfigurationTool(*this, "qt5ct", "Qt5 Configuration Tool");
}

TEST_P(Toolkits, Qt6RadioButtonsAndAListChoice)
{
    if (QStandardPaths::findExecutable("qt6ct").isEmpty())
        GTEST_SKIP() << "qt6ct is not installed";
    const std::string filter = std::string("Speeds/Toolkits.Qt6RadioButtonsAndAListChoice/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    recordQtConfigurationTool(*this, "qt6ct", "Qt6 Configuration Tool");
}

INSTANTIATE_TEST_SUITE_P(Speeds, Toolkits, ::testing::ValuesIn(kSpeeds),
                         [](const ::testing::TestParamInfo<TypingSpeed>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
