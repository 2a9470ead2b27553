// gtk3-widget-factory (GTK 3, from Debian's gtk-3-examples) used as a person
// uses it, through xdotool: a context menu on an entry, the header bar's
// popover menu and its About dialog, a page switcher button, and a popover
// menu with a submenu. Every click must be stored with the element clicked,
// and the guide's steps must read as a careful person would write them.

#include "ThirdPartyDesktop.h"
#include "../generation/GenerationFixtures.h"

#include "generation/GuideGenerator.h"
#include "model/FrameFingerprint.h"
#include "platform/UptimeClock.h"

#include <QImage>
#include <QTemporaryDir>

#include <cmath>

namespace quorva {
namespace {

using namespace desktoptest;

constexpr const char* kApp = "gtk3-widget-factory";

// The first showing element with this role and name that lies inside `area`
// (the widget factory's window and its dialog share button names).
std::optional<ScreenRect> waitForElementInside(const std::string& role, const std::string& name, const ScreenRect& area)
{
    std::optional<ScreenRect> found;
    waitFor([&] {
        for (const auto& frame : framesOf(kApp, role, name, 6)) {
            if (!frame)
                break;
            if (frame->width > 0 && frame->x >= area.x && frame->y >= area.y && frame->x + frame->width <= area.x + area.width
                && frame->y + frame->height <= area.y + area.height) {
                found = frame;
                break;
            }
        }
        return found.has_value();
    }, 60000);
    return found;
}

// The text of the shown entry whose frame begins where `frame` does.
std::string textOfEntryAt(const ScreenRect& frame)
{
    std::vector<std::string> texts;
    const auto found = framesOf(kApp, "text", "", 8, &texts);
    for (std::size_t nth = 0; nth < found.size() && found[nth]; ++nth)
        if (std::lround(found[nth]->x) == std::lround(frame.x) && std::lround(found[nth]->y) == std::lround(frame.y))
            return texts[nth];
    return "(no entry there)";
}

// A click as a hand makes it: the pointer comes to rest on the widget (GTK
// takes a press only once it has entered), and the button is held a tenth of
// a second, as a finger holds it.
// This thread goes on handling the tracker's events meanwhile, as the
// application's interface thread does while a person clicks.
bool clickAt(const ScreenRect& frame, const char* button = "1")
{
    QProcess process;
    process.setProcessEnvironment(childEnvironment());
    process.start("xdotool", QStringList{"mousemove"} + centre(frame)
                                 + QStringList{"sleep", "0.2", "mousedown", button, "sleep", "0.1", "mouseup", button});
    if (!process.waitForStarted(5000))
        return false;
    waitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The whole screen as it is now, read from the X server.
QImage grabScreen()
{
    QImage picture;
    xcb_connection_t* c = connectDisplay();
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                                           screen->width_in_pixels, screen->height_in_pixels, ~0u),
                                          nullptr);
        if (reply && screen->root_depth == 24 && xcb_get_image_data_length(reply) >= 4 * screen->width_in_pixels * screen->height_in_pixels)
            picture = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32).copy();
        free(reply);
    }
    xcb_disconnect(c);
    return picture;
}

// A recording folder as the recorder leaves it: the screens seen (at their
// times on the recording clock), their fingerprints, the events and a manifest.
void writeRecording(const std::filesystem::path& folder, const std::vector<std::pair<double, QImage>>& frames,
                    const std::vector<TimelineEvent>& events)
{
    std::filesystem::create_directories(folder / "frames");
    const int width = frames.front().second.width();
    const int height = frames.front().second.height();
    const int printHeight = fingerprint::heightFor(width, height);
    std::vector<std::uint8_t> prints;
    std::vector<double> times;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QImage bgra = frames[i].second.convertToFormat(QImage::Format_ARGB32);
        const auto print = fingerprint::make(bgra.constBits(), bgra.width(), bgra.height(), static_cast<int>(bgra.bytesPerLine()),
                                             fingerprint::kWidth, printHeight);
        prints.insert(prints.end(), print->begin(), print->end());
        frames[i].second.save(QString::fromStdString((folder / FrameRecord::fileName(std::int64_t(i))).string()), "JPG", 90);
        times.push_back(frames[i].first);
    }
    RecordingManifest manifest = test::manifestWith(times, events.back().time + 1, fingerprint::kWidth, printHeight);
    manifest.display = DisplayInfo{1, double(width), double(height), width, height};
    test::writeManifest(folder, manifest);
    test::writeEvents(folder, events);
    test::writeFingerprints(folder, prints);
}

// What a stored click says about its element, for readable failures.
struct ClickSeen {
    std::string role;
    std::string title;
    friend bool operator==(const ClickSeen&, const ClickSeen&) = default;
};

void PrintTo(const ClickSeen& c, std::ostream* out)
{
    *out << "{" << c.role << " “" << c.title << "”}";
}

class Gtk3Menus : public ThirdPartyApps {};

TEST_P(Gtk3Menus, MenusButtonsAndADialogBecomeTheSteps)
{
    if (QStandardPaths::findExecutable(kApp).isEmpty())
        GTEST_SKIP() << "gtk-3-examples is not installed";
    const std::string filter = std::string("Speeds/Gtk3Menus.MenusButtonsAndADialogBecomeTheSteps/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    start(kApp, {}, home.path());
    ASSERT_TRUE(waitForElement(kApp, "combo box", "", 0)) << "the widget factory did not show its first page";
    const QString windowIdText = waitForWindow({"--class", kApp});
    ASSERT_FALSE(windowIdText.isEmpty()) << "no window of the application showed";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowIdText.trimmed().split('\n').last()}));
    pump(500);
    // Where the window manager has put things, read as each is needed.
    // The entry of the first combo box, which fills the box but for its arrow.
    const auto combo = waitForElement(kApp, "combo box", "", 0);
    ASSERT_TRUE(combo);
    const ScreenRect entry{combo->x, combo->y, combo->width - 40, combo->height};

    const QString delay = QString::number(GetParam().delayMs);
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    const double recordingStart = hostUptimeSeconds();
    auto tracker = makeTracker(accessibility, windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(300);
    // The screen before and just after each click, and at the end: the
    // frames the recorder would keep, as the screen changes then.
    std::vector<std::pair<double, QImage>> frames;
    auto keepFrame = [&] { frames.emplace_back(hostUptimeSeconds() - recordingStart, grabScreen()); };

    // The entry's context menu (a classic GTK menu): Select All, then type over it.
    keepFrame();
    ASSERT_TRUE(clickAt(entry, "3"));
    pump(150);
    keepFrame();
    const auto selectAll = waitForElement(kApp, "menu item", "Select All");
    ASSERT_TRUE(selectAll) << "the entry's context menu did not open";
    pump(300); // a person looks at the menu
    keepFrame();
    ASSERT_TRUE(clickAt(*selectAll));
    pump(150);
    keepFrame();
    // The menu holds the keyboard until it has gone: the typing follows then.
    ASSERT_TRUE(waitFor([&] { return !frameOf(kApp, "menu item", "Select All"); }, 60000)) << "the menu stayed open";
    pump(300);
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "Lovelace"}));
    pump(300);
    keepFrame();
    EXPECT_EQ(textOfEntryAt(entry), "Lovelace") << "Select All and the typing did not replace the entry's text";

    // The header bar's menu (a popover of buttons), its About item, and the dialog's Close button.
    const auto menu = waitForElement(kApp, "toggle button", "Menu", 0);
    ASSERT_TRUE(menu);
    keepFrame();
    ASSERT_TRUE(clickAt(*menu));
    pump(150);
    keepFrame();
    const auto about = waitForElement(kApp, "push button", "About Widget Factory");
    ASSERT_TRUE(about) << "the header bar's menu did not open";
    pump(300);
    keepFrame();
    ASSERT_TRUE(clickAt(*about));
    pump(150);
    keepFrame();
    const auto dialog = waitForElement(kApp, "dialog", "About GTK Widget Factory");
    ASSERT_TRUE(dialog) << "no About dialog";
    const auto close = waitForElementInside("push button", "Close", *dialog);
    ASSERT_TRUE(close) << "the About dialog has no Close button";
    pump(500);
    keepFrame();
    ASSERT_TRUE(clickAt(*close));
    pump(150);
    keepFrame();
    ASSERT_TRUE(waitFor([] { return !frameOf(kApp, "dialog", "About GTK Widget Factory"); }, 60000))
        << "Close did not close the dialog";
    pump(300);

    // The page switcher's button, then the page's own menu with its Dessert submenu.
    const auto page2 = waitForElement(kApp, "radio button", "Page 2");
    ASSERT_TRUE(page2);
    keepFrame();
    ASSERT_TRUE(clickAt(*page2));
    pump(150);
    keepFrame();
    const auto pageMenu = waitForElement(kApp, "toggle button", "Menu", 1);
    ASSERT_TRUE(pageMenu) << "the second page did not show its menu button";
    pump(500);
    keepFrame();
    ASSERT_TRUE(clickAt(*pageMenu));
    pump(150);
    keepFrame();
    const auto dessert = waitForElement(kApp, "push button", "Dessert");
    ASSERT_TRUE(dessert) << "the page's menu did not open";
    pump(300);
    keepFrame();
    ASSERT_TRUE(clickAt(*dessert));
    pump(150);
    keepFrame();
    const auto sundae = waitForElement(kApp, "radio button", "Banana Sundae");
    ASSERT_TRUE(sundae) << "the Dessert submenu did not open";
    pump(300);
    keepFrame();
    ASSERT_TRUE(clickAt(*sundae));
    pump(150);
    keepFrame();
    pump(700);
    keepFrame();
    QElapsedTimer timer;
    timer.start();
    const auto events = tracker->stop();
    EXPECT_LT(timer.elapsed(), 1500) << "stopping waits on nothing without a deadline";

    // The typing went where the entry now shows it, and the recording says so.
    std::string typed;
    for (const auto& key : only(events, Kind::key)) {
        if (key.key->kind != KeyInfo::Kind::text)
            continue;
        ASSERT_TRUE(key.element) << "no element for \"" << key.key->text << "\" at " << key.time;
        EXPECT_EQ(key.element->role, "AXTextField");
        EXPECT_EQ(key.elementSource, "focus");
        typed += key.key->text;
    }
    EXPECT_EQ(typed, "Lovelace");

    // Each click with the element a person clicked, read at the click point;
    // a menu item may instead be known from its highlight (focus), as the
    // menu may change under the pointer before the point is read.
    // So may the dialog's Close button, which takes the focus as it is
    // pressed: the click takes its dialog down, often before the point is read.
    std::vector<ClickSeen> clicks;
    for (const auto& down : only(events, Kind::down)) {
        if (!down.element) {
            ADD_FAILURE() << "a click at " << down.time << " was stored with no element (" << down.elementSource.value_or("?") << ")";
            continue;
        }
        const std::string role = down.element->role.value_or("");
        clicks.push_back({role, down.element->label().value_or("")});
        const bool closesItsDialog = role == "AXButton" && down.element->label() == "Close";
        if (role == "AXMenuItem" || closesItsDialog)
            EXPECT_TRUE(down.elementSource == "lookup" || down.elementSource == "focus") << *down.elementSource;
        else
            EXPECT_EQ(down.elementSource, "lookup") << role << " " << down.element->label().value_or("");
    }
    const std::vector<ClickSeen> expectedClicks{
        {"AXTextField", ""},
        {"AXMenuItem", "Select All"},
        {"AXMenuButton", "Menu"},
        {"AXMenuItem", "About Widget Factory"},
        {"AXButton", "Close"},
        {"AXRadioButton", "Page 2"},
        {"AXMenuButton", "Menu"},
        {"AXMenuItem", "Dessert"},
        {"AXMenuItem", "Banana Sundae"},
    };
    EXPECT_EQ(clicks, expectedClicks);
    const auto downs = only(events, Kind::down);
    if (downs.size() == expectedClicks.size()) {
        EXPECT_EQ(downs[0].button, MouseButton::right);
        EXPECT_EQ(downs[1].element->popupKind, "menu") << "Select All lies in the context menu";
        EXPECT_EQ(downs[3].element->popupKind, "popover") << "About lies in the header bar's popover";
        EXPECT_EQ(downs[4].element->windowTitle, "About GTK Widget Factory")
            << "Close is the dialog's (read by " << downs[4].elementSource.value_or("?") << ", "
            << downs[4].element->elementDescription.value_or("no description") << ", "
            << (downs[4].element->frame ? std::to_string(downs[4].element->frame->width) + "x"
                                              + std::to_string(downs[4].element->frame->height)
                                        : std::string("no frame"))
            << ", rest events before it: " << only(events, Kind::hover).size() << ")";
        EXPECT_EQ(downs[8].element->popupKind, "popover");
    }

    // The guide's steps, as generation words them.
    PipelineDebugLog log;
    const auto titles = stepTitles(events, &log);
    const std::vector<std::string> expected{
        "Right-click here",
        "Choose “Select All”",
        "Type “Lovelace”",
        "Open the “Menu” menu",
        "Choose “About Widget Factory”",
        "Click “Close”",
        "Select “Page 2”",
        "Open the “Menu” menu",
        "Choose “Dessert › Banana Sundae”",
    };
    EXPECT_EQ(titles, expected) << log.encode(1, now());

    // The whole generation over the recording folder: the guide's steps are those steps.
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(frames.front().second.isNull()) << "the screen could not be read";
    const std::filesystem::path folder = std::filesystem::path(home.path().toStdString()) / "recording";
    writeRecording(folder, frames, events);
    const Guide guide = buildGuideFromRecording(folder, nullptr, nullptr);
    std::vector<std::string> guideTitles;
    for (const auto& step : guide.steps)
        guideTitles.push_back(step.title);
    // Every step is kept: the right-click and the second page's menu change
    // few pixels of the frames' fingerprints (light menus over light
    // widgets), but the choice made next in each menu shows it opened; the
    // choice that closes the second page's menu undoes nothing.
    EXPECT_EQ(guideTitles, expected);
    if (const char* keep = std::getenv("QUORVA_KEEP_GUIDE"); keep && *keep) // to look at the guide by hand
        std::filesystem::copy(folder, keep, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Gtk3Menus, ::testing::ValuesIn(kSpeeds),
                         [](const ::testing::TestParamInfo<TypingSpeed>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
