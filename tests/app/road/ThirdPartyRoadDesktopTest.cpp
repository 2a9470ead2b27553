// The whole road with real third-party applications, as a person takes it:
// the application (its real executable, setup finished, no models on this
// computer) with its tray icon in a real tray, the other application beside
// it; the recording shortcut pressed, the question about the missing models
// and the record picker answered with the pointer, a short task done, the
// recording stopped with the shortcut or from the tray menu; then the guide
// on disk read step by step. The tasks: in FeatherPad (Qt), a letter typed
// and saved through the File menu and save dialog, saved again with Ctrl+S;
// in GTK's widget factory, an entry's context menu, typing, the header bar's
// menu and its About dialog, a page switcher and a popover menu with a
// submenu; in GNOME's calculator (GTK 4), a product on its keypad and
// choices from its popover menus; in GTK 3's and GTK 4's demonstration
// applications, typing, commands from their menu bars and their dialogs; in
// zenity's dialogs, a form and a list; in GTK 4's icon browser, categories
// and an icon chosen from its list and grid views; in Qt 6's configuration
// tool, a style chosen and saved with its OK button.
// Everything is driven with xdotool; where things are is read from the
// accessibility bus, as a person reads the screen.
// Screenshots of the key moments go to QUORVA_ROAD_SCREENSHOTS (or the build folder).

#include "RoadSession.h"

#include "platform/AccessibilityThread.h"
#include "generation/TextRecognition.h"
#include "support/StaysPut.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QScreen>

#include <climits>

#include <memory>

namespace quorva::test {
namespace {

struct RoadCase {
    const char* name;
    int typingDelayMs; // xdotool waits half the delay after each press and release
    Pick pick;
    Stop stop;
};

void PrintTo(const RoadCase& road, std::ostream* out)
{
    *out << road.name;
}

constexpr RoadCase kCases[] = {
    // About 8 characters a second, as a person types.
    {"PersonTypingPicksFeatherPadStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
    // xdotool's own speed.
    {"FastTypingPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
    // The tray lies outside the window recorded.
    {"PersonTypingPicksFeatherPadStopsFromTrayMenu", 250, Pick::applicationWindow, Stop::trayMenu},
};

constexpr RoadCase kWidgetFactoryCases[] = {
    // The widget factory's window alone is recorded: its menus are windows of their own.
    {"PersonTypingPicksWidgetFactoryStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
    {"FastTypingPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
};

// The road through FeatherPad; the widget factory's road derives from it.
class ThirdPartyRoad : public RoadSession, public ::testing::WithParamInterface<RoadCase> {
protected:
    // One folder per test and case (both applications have a case of the
    // same name): the name up to the case, then the case.
    std::string caseName() const override
    {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return test.substr(0, test.find('/')) + "-" + GetParam().name;
    }
    Stop stopWay() const override { return GetParam().stop; }
    int typingDelayMs() const override { return GetParam().typingDelayMs; }
    std::vector<const char*> programs() const override { return {"featherpad"}; }

    // The application the task is done in, with a home of its own (its
    // settings, and where its save dialog opens).
    void startApplication(const QString& program)
    {
        QProcessEnvironment env = baseEnvironment();
        QDir(home_.path()).mkpath("application/config");
        env.insert("HOME", applicationHome());
        env.insert("XDG_CONFIG_HOME", applicationHome() + "/config");
        start(program, {}, env, "application.log");
    }

    QString applicationHome() const { return home_.path() + "/application"; }

    // The person's pace, or instant clicks and fast typing.
    bool person() const { return GetParam().typingDelayMs >= 100; }

    // A hand rests on the control and holds the button a tenth of a second;
    // else press and release together, without a rest.
    bool click(const ScreenBox& box) const { return person() ? clickAt(box, "1", 100, 700) : clickAt(box, "1", 0, 60); }

    // The nth element of the GTK 4 application `app` by role and name: GTK
    // 4.8 marks its widgets visible, never showing.
    static ElementQuery inGtk4(const char* app, const char* role, const std::string& name, int nth = 0)
    {
        ElementQuery query{app, role, name, ""};
        query.nth = nth;
        query.visibleCounts = true;
        return query;
    }

    // Where a GTK 4 window's own corner lies on the screen: GTK 4 gives every
    // box from there.
    struct Gtk4Corner {
        int left = 0;
        int top = 0;
        ScreenBox onScreen(const ScreenBox& box) const { return {left + box.x, top + box.y, box.width, box.height}; }
    };

    // A GTK 4 application with a home of its own, `extra` added to its
    // environment, once `ready` shows; its window (titled `title`, described
    // by `frameQuery`) moved away from the screen's corner to (x, y) and
    // activated. GTK 4 asks the session bus for the accessibility bus before
    // the address a bus launcher left on the display: it is given the one
    // the other programs here read.
    void startGtk4Application(const QString& program, const std::map<QString, QString>& extra,
                              const ElementQuery& ready, const QString& title, const ElementQuery& frameQuery, int x,
                              int y, Gtk4Corner* corner)
    {
        QProcessEnvironment env = baseEnvironment();
        QDir(home_.path()).mkpath("application/config");
        env.insert("HOME", applicationHome());
        env.insert("XDG_CONFIG_HOME", applicationHome() + "/config");
        env.insert("GTK_A11Y", "atspi");
        if (const std::string bus = accessibilityBusAddress(5.0, true); !bus.empty())
            env.insert("AT_SPI_BUS_ADDRESS", QString::fromStdString(bus));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        start(program, {}, env, "application.log");
        ASSERT_TRUE(waitForShowing(ready)) << program.toStdString() << " showed no " << ready.role << " “"
                                           << ready.namePrefix << "”";
        QString windows;
        ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, &windows));
        const QString window = windows.trimmed().split('\n').last();
        ASSERT_TRUE(xdotool({"windowmove", "--sync", window, QString::number(x), QString::number(y)}));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
        std::optional<ScreenBox> client;
        ASSERT_TRUE(waitFor([&] { return (client = geometry(window)) && client->x > 100 && client->y > 100; }, 60000))
            << "the window did not move away from the screen's corner";
        // Its window drawn centred in the X window, inside the margin of its border.
        const auto frame = findShowing(frameQuery);
        ASSERT_TRUE(frame);
        ASSERT_LE(frame->width, client->width);
        *corner = {client->x + (client->width - frame->width) / 2, client->y + (client->height - frame->height) / 2};
    }

    // Where `inner` lies on the screen, a box a GTK 4 application gives from
    // the corner of one of its windows other than the main one (a dialog,
    // or the pop-up a popover shows in, whose box GTK gives from where its
    // opener stands): `outer` is that window's box as the tree gives it. Its
    // X window (of the class `windowClass`) is the one of its size, or the
    // one holding it centred in the margin of a border.
    static std::optional<ScreenBox> inGtk4Window(const char* windowClass, const ScreenBox& outer, const ScreenBox& inner)
    {
        constexpr int kMostMargin = 120; // pixels, as the recorder allows
        QString found;
        if (!xdotool({"search", "--onlyvisible", "--class", windowClass}, &found))
            return std::nullopt;
        std::optional<ScreenBox> placed;
        int least = 2 * kMostMargin + 1;
        for (const QString& id : found.split('\n', Qt::SkipEmptyParts)) {
            const auto box = geometry(id);
            if (!box)
                continue;
            const int dw = box->width - outer.width;
            const int dh = box->height - outer.height;
            if (dw < 0 || dh < 0 || dw > kMostMargin || dh > kMostMargin || dw + dh >= least)
                continue;
            least = dw + dh;
            placed = ScreenBox{box->x + dw / 2 + inner.x - outer.x, box->y + dh / 2 + inner.y - outer.y, inner.width,
                               inner.height};
        }
        return placed;
    }

    // A hand comes onto an item of a GTK 4 popover and clicks or taps once
    // the menu lights it up (`lit`: the item, focused): on a loaded machine
    // GTK may take the press before it has moved the focus to the item, and
    // then never says which item was under it.
    bool chooseFromPopover(const ScreenBox& item, ElementQuery lit, bool person) const
    {
        if (!xdotool({"mousemove", QString::number(item.centreX()), QString::number(item.centreY())}))
            return false;
        lit.focused = true;
        if (!waitFor([&] { return findElement(lit).has_value(); }, 20000))
            return false;
        return person ? clickAt(item, "1", 100, 700) : clickAt(item);
    }

    // Clicks `button` (where it shows: `box`, or found by its query) of the
    // top-level window of the X class `windowClass` whose tree box is
    // `window`. A tap on a button that takes its window down with the press
    // (`closes`) comes after the pointer rested on it, as a hand rests before
    // it taps: only the read made at rest can name it then.
    void clickInGtk4Window(const char* windowClass, const ScreenBox& window, const ElementQuery& button, const char* what,
                           bool closes = false, std::optional<ScreenBox> box = std::nullopt)
    {
        if (!box)
            box = waitForShowing(button);
        ASSERT_TRUE(box) << "no " << what;
        const auto onScreen = inGtk4Window(windowClass, window, *box);
        ASSERT_TRUE(onScreen) << "no window shows the " << what;
        pause(person() ? 700 : 200);
        ASSERT_TRUE(person() || !closes ? click(*onScreen) : clickAt(*onScreen, "1", 0, 600));
    }

    // Where the element shows once it stays put (a list or grid still laying
    // out its items moves them): a person clicks what they see once it stops
    // moving.
    static std::optional<ScreenBox> waitForSettled(const ElementQuery& query)
    {
        if (!waitForShowing(query))
            return std::nullopt;
        return test::onceItStaysPut([&] { return findShowing(query); }, [] { pause(200); });
    }

    // Brings the application's window (of this X class) to the front.
    void activate(const char* windowClass)
    {
        QString windows;
        ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--class", windowClass}, &windows));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", windows.trimmed().split('\n').last()}));
        pause(500);
    }
};

ElementQuery featherPad(const char* role, const std::string& prefix)
{
    return {"FeatherPad", role, prefix, ""};
}

TEST_P(ThirdPartyRoad, FeatherPadLetterSavedTwiceBecomesItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    startApplication("featherpad");
    ASSERT_TRUE(waitForShowing(featherPad("menu item", "File"))) << "FeatherPad did not show its File menu";
    activate("featherpad");
    if (HasFatalFailure())
        return;
    startRecording(GetParam().pick, "FeatherPad");
    if (HasFatalFailure())
        return;

    // The letter, typed into the editor, which has the keyboard again.
    type("Dear Ada");
    pause(400);
    // The menu clicks as a hand makes them, the button held a tenth of a
    // second: the menu still shows while the press is looked up.
    ASSERT_TRUE(clickAt(*waitForShowing(featherPad("menu item", "File")), "1", 100));
    const auto saveAs = waitForShowing(featherPad("menu item", "Save As"));
    ASSERT_TRUE(saveAs) << "the File menu did not open";
    pause(400); // a person reads the menu
    ASSERT_TRUE(clickAt(*saveAs, "1", 100));
    ASSERT_TRUE(waitForShowing(featherPad("push button", "Save"))) << "no save dialog";
    pause(700);
    type("letter.txt");
    screenshot("3-save-dialog");
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const QString saved = applicationHome() + "/letter.txt";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(saved); }, 60000)) << "FeatherPad did not save the letter";
    pause(700);
    type("!");
    pause(300);
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    // FeatherPad ends a saved file with an empty line (its default), so the
    // "!" comes on the line after it.
    const auto lines = [&] {
        std::string text = readText(saved.toStdString());
        std::erase(text, '\n');
        return text;
    };
    ASSERT_TRUE(waitFor([&] { return lines() == "Dear Ada!"; }, 60000))
        << "Ctrl+S did not save the letter: " << readText(saved.toStdString());
    pause(700);

    stopRecording("4-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("5-guide", &guide);
    if (HasFatalFailure())
        return;

    // As a careful person writes it: the typing, the menu path, the file name
    // in its field, the last word, the shortcut; the click that stopped the
    // recording (in the tray menu) made no step.
    const auto titles = stepsOf(guide, "title");
    const std::vector<std::string> expected{"Type “Dear Ada”", "Choose “File › Save As”",
                                            "Type “letter.txt” in the “File name” field and press Enter",
                                            "Type “!”", "Press Ctrl + S to save"};
    EXPECT_EQ(titles, expected) << "(the recording's files are in " << shots_ << ")";
    EXPECT_EQ(stepsOf(guide, "kind"), (std::vector<std::string>{"typing", "click", "typing", "typing", "shortcut"}));
    if (titles == expected) {
        EXPECT_EQ(guide.at("steps")[2].at("keys"), nlohmann::json::array({"Enter"}));
        EXPECT_EQ(guide.at("steps")[4].at("keys"), nlohmann::json::array({"Ctrl", "S"}));
    }
    expectOnlyTheApplication(guide, "FeatherPad");
}

INSTANTIATE_TEST_SUITE_P(Roads, ThirdPartyRoad, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// GTK's widget factory (Debian's gtk-3-examples): a classic context menu, a
// header bar popover, a dialog, a page switcher and a popover with a submenu.
class WidgetFactoryRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"gtk3-widget-factory"}; } // Debian's gtk-3-examples

    static ElementQuery factory(const char* role, const std::string& name, int nth = 0)
    {
        ElementQuery query{"gtk3-widget-factory", role, name, ""};
        query.nth = nth;
        return query;
    }

    // A click as a hand makes it, the button held a tenth of a second.
    // The hand rests on each control before it presses, long enough for the
    // recorder to read what is under a resting pointer: GTK's popovers and
    // dialogs change under the pointer on the press or release itself.
    static bool press(const ScreenBox& box, const char* button = "1") { return clickAt(box, button, 100, 700); }

    // Such a click on what shows by that role and name.
    void click(const ElementQuery& query)
    {
        const auto element = waitForShowing(query);
        ASSERT_TRUE(element) << "no " << query.role << " “" << query.namePrefix << "” shows";
        ASSERT_TRUE(press(*element));
    }
};

TEST_P(WidgetFactoryRoad, EntriesMenusAndADialogBecomeTheGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    startApplication("gtk3-widget-factory");
    // The entry of the first combo box, which fills the box but for its arrow.
    const auto combo = waitForShowing(factory("combo box", ""));
    ASSERT_TRUE(combo) << "the widget factory did not show its first page";
    activate("gtk3-widget-factory");
    if (HasFatalFailure())
        return;
    startRecording(GetParam().pick, "Widget Factory");
    if (HasFatalFailure())
        return;

    // The entry's context menu: Select All, then type over it.
    const ScreenBox entry{combo->x, combo->y, combo->width - 40, combo->height};
    ASSERT_TRUE(press(entry, "3"));
    const auto selectAll = waitForShowing(factory("menu item", "Select All"));
    ASSERT_TRUE(selectAll) << "the entry's context menu did not open";
    pause(500); // a person reads the menu
    screenshot("3-context-menu");
    ASSERT_TRUE(press(*selectAll));
    pause(400);
    type("Lovelace");
    pause(500);
    ElementQuery typedInto = factory("text", "");
    typedInto.inside = *combo;
    const auto typed = findElement(typedInto);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->text, "Lovelace") << "Select All and the typing did not replace the entry's text";

    // The header bar's menu, its About item, and the dialog's Close button.
    click(factory("toggle button", "Menu"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForShowing(factory("push button", "About Widget Factory"))) << "the header bar's menu did not open";
    pause(500);
    screenshot("4-header-menu");
    click(factory("push button", "About Widget Factory"));
    if (HasFatalFailure())
        return;
    const auto dialog = waitForShowing(factory("dialog", "About GTK Widget Factory"));
    ASSERT_TRUE(dialog) << "no About dialog";
    ElementQuery close = factory("push button", "Close");
    close.inside = *dialog;
    pause(700); // a person reads the dialog
    screenshot("5-about-dialog");
    click(close);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return !findShowing(factory("dialog", "About GTK Widget Factory")); }, 60000))
        << "Close did not close the dialog";
    pause(500);

    // The page switcher's button, then the page's own menu with its Dessert submenu.
    click(factory("radio button", "Page 2"));
    if (HasFatalFailure())
        return;
    const auto pageMenu = waitForShowing(factory("toggle button", "Menu", 1));
    ASSERT_TRUE(pageMenu) << "the second page did not show its menu button";
    pause(700);
    ASSERT_TRUE(press(*pageMenu));
    ASSERT_TRUE(waitForShowing(factory("push button", "Dessert"))) << "the page's menu did not open";
    pause(500);
    click(factory("push button", "Dessert"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForShowing(factory("radio button", "Banana Sundae"))) << "the Dessert submenu did not open";
    pause(500);
    screenshot("6-dessert-submenu");
    click(factory("radio button", "Banana Sundae"));
    if (HasFatalFailure())
        return;
    pause(1000);
    screenshot("7-sundae-chosen");

    stopRecording("4-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("5-guide", &guide);
    if (HasFatalFailure())
        return;

    // As a careful person writes it: every click and the typing, each menu
    // path in one step; the stop made none.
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
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    EXPECT_EQ(stepsOf(guide, "kind"), (std::vector<std::string>{"rightClick", "click", "typing", "click", "click",
                                                                 "click", "click", "click", "click"}));
    // Every name came from the element clicked, none from reading the screen.
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
    // The keys went to the entry, each stored as typed.
    std::string typedIntoEntry;
    for (const auto& event : nlohmann::json::parse(readText(recording_ / "events.json")))
        if (event.value("kind", "") == "key" && event.contains("element")
            && event.at("element").value("role", "") == "AXTextField")
            typedIntoEntry += event.at("key").value("text", "");
    EXPECT_EQ(typedIntoEntry, "Lovelace");
    expectOnlyTheApplication(guide, "Widget Factory"); // the name its desktop file gives
}

INSTANTIATE_TEST_SUITE_P(Roads, WidgetFactoryRoad, ::testing::ValuesIn(kWidgetFactoryCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// GNOME's calculator (GTK 4): 7 × 8 = on its keypad, its window away from the
// screen's corner. Its keys are named by a digit or a symbol, and GTK 4 gives
// every box relative to its window.
class CalculatorRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"gnome-calculator"}; }

    static ElementQuery calculator(const char* role, const std::string& name)
    {
        return inGtk4("gnome-calculator", role, name);
    }
};

constexpr RoadCase kCalculatorCases[] = {
    // A hand rests on each key and holds the button a tenth of a second.
    {"PersonClicksPicksCalculatorStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
    // Press and release together (a touchpad's tap, xdotool's click), without a rest.
    {"InstantClicksPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
};

TEST_P(CalculatorRoad, KeypadSumBecomesItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    Gtk4Corner corner;
    startGtk4Application("gnome-calculator", {}, calculator("push button", "7 7"), "Calculator",
                         calculator("frame", "Calculator"), 347, 163, &corner);
    if (HasFatalFailure())
        return;
    struct Key {
        const char* atspiName; // GTK 4.8 names a key by its label and its text
        const char* shows;     // what the display shows once it is pressed
    };
    const Key keys[] = {{"7 7", "7"}, {"× ×", "7×"}, {"8 8", "7×8"}, {"= =", "56"}};
    std::vector<ScreenBox> boxes;
    for (const Key& key : keys) {
        const auto box = findShowing(calculator("push button", key.atspiName));
        ASSERT_TRUE(box) << "no key " << key.atspiName;
        boxes.push_back(corner.onScreen(*box));
    }
    pause(500);
    startRecording(GetParam().pick, "Calculator");
    if (HasFatalFailure())
        return;

    const bool person = ThirdPartyRoad::person();
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        ASSERT_TRUE(person ? clickAt(boxes[i], "1", 100, 700) : clickAt(boxes[i]));
        // The next key once the calculator took this one, as a person watches the display.
        std::string display;
        ASSERT_TRUE(waitFor([&] {
            const auto shown = findElement(calculator("text", "GtkSourceView"));
            return shown && (display = shown->text) == keys[i].shows;
        }, 60000)) << "the calculator shows \"" << display << "\" after " << keys[i].atspiName << ": the click missed its key";
    }
    pause(700);
    screenshot("3-product-shown");

    stopRecording("4-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("5-guide", &guide);
    if (HasFatalFailure())
        return;
    // Each key a step named by its key, its repeated name shown once.
    EXPECT_EQ(stepsOf(guide, "title"),
              (std::vector<std::string>{"Click “7”", "Click “×”", "Click “8”", "Click “=”"}))
        << "(the recording's files are in " << shots_ << ")";
    EXPECT_EQ(stepsOf(guide, "kind"), (std::vector<std::string>{"click", "click", "click", "click"}));
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
    expectOnlyTheApplication(guide, "Calculator"); // the name its desktop file gives
}

// The calculator's two menus, GTK 4 popovers each shown in a pop-up window
// of its own: its mode (Basic to Advanced) and, from its primary menu, the
// number format; then the π key.
TEST_P(CalculatorRoad, ModesChosenFromItsMenusBecomeItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    Gtk4Corner corner;
    startGtk4Application("gnome-calculator", {}, calculator("push button", "7 7"), "Calculator",
                         calculator("frame", "Calculator"), 347, 163, &corner);
    if (HasFatalFailure())
        return;
    const bool person = ThirdPartyRoad::person();
    const auto clickOnScreen = [&](const ScreenBox& box) { return person ? clickAt(box, "1", 100, 700) : clickAt(box); };
    const auto click = [&](const ScreenBox& box) { return clickOnScreen(corner.onScreen(box)); };
    // GTK 4 shows a popover in a pop-up window of its own and gives its
    // items' boxes from where the button that opened it stands.
    const auto inPopover = [&](const ScreenBox& item) -> std::optional<ScreenBox> {
        const auto popover = findShowing(calculator("menu", "GtkPopoverMenu"));
        return popover ? inGtk4Window("gnome-calculator", *popover, item) : std::nullopt;
    };
    const auto choose = [&](const ScreenBox& item, const char* name) {
        return chooseFromPopover(item, calculator("radio menu item", name), person);
    };
    pause(500);
    startRecording(GetParam().pick, "Calculator");
    if (HasFatalFailure())
        return;

    const auto mode = waitForShowing(calculator("push button", "Basic"));
    ASSERT_TRUE(mode);
    ASSERT_TRUE(click(*mode));
    const auto advanced = waitForShowing(calculator("radio menu item", "Advanced"));
    ASSERT_TRUE(advanced) << "the mode menu did not open";
    pause(person ? 600 : 150);
    const auto advancedOnScreen = inPopover(*advanced);
    ASSERT_TRUE(advancedOnScreen) << "no pop-up window shows the mode menu";
    ASSERT_TRUE(choose(*advancedOnScreen, "Advanced")) << "the mode menu did not light up “Advanced” under the pointer";
    ASSERT_TRUE(waitForShowing(calculator("push button", "Advanced"))) << "the mode did not change";
    pause(700);
    ElementQuery primary = calculator("push button", "GtkMenuButton");
    primary.nth = 1;
    const auto menu = waitForShowing(primary);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(click(*menu));
    const auto scientific = waitForShowing(calculator("radio menu item", "Scientific"));
    ASSERT_TRUE(scientific) << "the primary menu did not open";
    pause(person ? 600 : 150);
    const auto scientificOnScreen = inPopover(*scientific);
    ASSERT_TRUE(scientificOnScreen) << "no pop-up window shows the primary menu";
    ASSERT_TRUE(choose(*scientificOnScreen, "Scientific")) << "the primary menu did not light up “Scientific” under the pointer";
    pause(700);
    // The key showing π, named by GTK 4.8 only by its type.
    const auto pi = waitForShowing(calculator("push button", "GtkButton"));
    ASSERT_TRUE(pi);
    ASSERT_TRUE(click(*pi));
    std::string display;
    ASSERT_TRUE(waitFor([&] {
        const auto shown = findElement(calculator("text", "GtkSourceView"));
        return shown && (display = shown->text) == "π";
    }, 60000)) << "the calculator shows \"" << display << "\": the click missed the π key";
    pause(800);
    screenshot("3-advanced");
    stopRecording("4-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("5-guide", &guide);
    if (HasFatalFailure())
        return;
    // Each menu's button named by its label or its tooltip, never by its
    // type; each choice from its popover, also when the click closed the
    // popover before anything under the pointer could be read; the key by
    // what it shows.
    EXPECT_EQ(stepsOf(guide, "title"), (std::vector<std::string>{"Click “Basic”", "Choose “Advanced”",
                                                                 "Click “Primary menu”", "Choose “Scientific”",
                                                                 "Click “π”"}))
        << "(the recording's files are in " << shots_ << ")";
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
    expectOnlyTheApplication(guide, "Calculator");
}

INSTANTIATE_TEST_SUITE_P(Roads, CalculatorRoad, ::testing::ValuesIn(kCalculatorCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// Qt 6's configuration tool (qt6ct): a radio button, a choice from its style
// list (a pop-up the accessibility tree leaves out), a page's tab and a check
// box; then its OK button, which saves the choices and closes the window
// (and the tool) on the click.
class Qt6SettingsRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"qt6ct"}; }

    static ElementQuery settings(const char* role, const std::string& name) { return {"qt6ct", role, name, ""}; }
};

constexpr RoadCase kQt6SettingsCases[] = {
    {"PersonClicksPicksItsWindowStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
    {"InstantClicksPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
};

TEST_P(Qt6SettingsRoad, StyleChosenAndSavedWithOkBecomesItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    startApplication("qt6ct");
    QProcess* tool = processes_.back();
    QString windows;
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Qt6 Configuration Tool$"}, &windows));
    const QString window = windows.trimmed().split('\n').last();
    // Away from the screen's corner.
    ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "610", "230"}));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(waitFor([&] { const auto box = geometry(window); return box && box->x >= 600 && box->y >= 200; }, 60000))
        << "the tool's window did not move";
    ASSERT_TRUE(waitForShowing(settings("radio button", "Custom"))) << "the tool did not show its appearance page";
    pause(500);
    startRecording(GetParam().pick, "Qt6 Configuration Tool");
    if (HasFatalFailure())
        return;

    const auto custom = waitForShowing(settings("radio button", "Custom"));
    ASSERT_TRUE(custom);
    ASSERT_TRUE(click(*custom));
    pause(400);
    const auto style = waitForShowing(settings("combo box", "Fusion"));
    ASSERT_TRUE(style) << "no style list showing Fusion";
    ASSERT_TRUE(click(*style));
    // The list is open once its option lies by its opener; the part of it
    // over the opener is where a person clicks.
    std::optional<ScreenBox> option;
    ASSERT_TRUE(waitFor([&] {
        option = findShowing(settings("list item", "Windows"));
        return option && std::abs(option->y - style->y) < 4 * style->height && option->x < style->x + style->width;
    }, 60000)) << "the style list did not open";
    const int left = std::max(option->x, style->x);
    const int right = std::min(option->x + option->width, style->x + style->width);
    ASSERT_GT(right, left) << "the open list does not lie over its opener";
    pause(person() ? 600 : 200);
    screenshot("3-style-list");
    ASSERT_TRUE(click({left, option->y, right - left, option->height}));
    ASSERT_TRUE(waitForShowing(settings("combo box", "Windows"))) << "the choice did not reach the list";
    pause(500);

    // The Interface page's tab, then one of its check boxes.
    const auto tab = waitForShowing(settings("page tab", "Interface"));
    ASSERT_TRUE(tab) << "no Interface tab";
    ASSERT_TRUE(click(*tab));
    ASSERT_TRUE(waitForShowing(settings("check box", "Menus have icons"))) << "the Interface page did not show";
    pause(600); // a person finds the box on the new page
    const auto menuIcons = findShowing(settings("check box", "Menus have icons"));
    ASSERT_TRUE(menuIcons);
    ASSERT_TRUE(click(*menuIcons));
    pause(400);
    screenshot("4-interface-page");

    // OK saves and closes the window on the click. The person reads the
    // page over before the last click, with either hand.
    const auto ok = waitForShowing(settings("push button", "OK"));
    ASSERT_TRUE(ok) << "no OK button";
    ASSERT_TRUE(person() ? clickAt(*ok, "1", 100, 1200) : clickAt(*ok, "1", 0, 1200));
    // (QProcess learns that its program ended only while it waits for it.)
    const bool closed = waitFor([&] { return tool->waitForFinished(50) || tool->state() == QProcess::NotRunning; }, 60000);
    screenshot("5-after-ok");
    ASSERT_TRUE(closed) << "OK did not close the tool";
    pause(800);

    stopRecording("6-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("7-guide", &guide);
    if (HasFatalFailure())
        return;
    // The choices reached the tool's settings file.
    const std::string saved = readText(applicationHome().toStdString() + "/config/qt6ct/qt6ct.conf");
    EXPECT_NE(saved.find("style=Windows"), std::string::npos) << saved;

    const std::vector<std::string> expected{
        "Select “Custom”",
        // Named by its label, not by the choice it showed.
        "Open the “Style” menu",
        "Choose “Windows”",
        "Click “Interface”",
        "Select “Menus have icons”",
        "Click “OK”",
    };
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
    expectOnlyTheApplication(guide, "Qt6 Settings"); // the name its desktop file gives
}

INSTANTIATE_TEST_SUITE_P(Roads, Qt6SettingsRoad, ::testing::ValuesIn(kQt6SettingsCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// GTK 3's demonstration application: typing in its text area, then its menu
// bar: two check items (the application tells of each in a dialog closed by
// its Close button; the second turns the window dark), and an item that
// opens the about dialog, closed by its Close button.
class GtkMenuBarRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"gtk3-demo-application"}; }

    static ElementQuery demo(const char* role, const std::string& name)
    {
        return {"gtk3-demo-application", role, name, ""};
    }

    // Opens a menu of the bar and waits for one of its items.
    std::optional<ScreenBox> openMenu(const char* menu, const char* itemRole, const char* item)
    {
        const auto title = waitForShowing(demo("menu", menu));
        if (!title || !click(*title))
            return std::nullopt;
        const auto shown = waitForShowing(demo(itemRole, item));
        pause(person() ? 500 : 150); // a person reads the menu
        return shown;
    }

    // The application tells of each action in a small dialog: read, then
    // closed by its Close button.
    void closeToldAction()
    {
        ASSERT_TRUE(waitForShowing(demo("label", "You activated action"))) << "no dialog told the action";
        const auto close = waitForShowing(demo("push button", "Close"));
        ASSERT_TRUE(close);
        pause(person() ? 700 : 200);
        // A tap takes the dialog down with the press: what names the button
        // is the read made while the pointer rested on it, as a hand rests
        // before it taps (the about dialog's Close is tapped without a rest).
        ASSERT_TRUE(person() ? click(*close) : clickAt(*close, "1", 0, 600));
        ASSERT_TRUE(waitFor([&] { return !findShowing(demo("push button", "Close")); }, 60000))
            << "Close did not close the dialog";
        pause(600);
    }
};

constexpr RoadCase kGtkMenuBarCases[] = {
    {"PersonClicksPicksItsWindowStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
    {"InstantClicksPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
};

TEST_P(GtkMenuBarRoad, NotesMenusAndTheAboutDialogBecomeItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    startApplication("gtk3-demo-application");
    QString windows;
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Application Class$"}, &windows));
    const QString window = windows.trimmed().split('\n').last();
    // Away from the screen's corner.
    ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "530", "310"}));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(waitFor([&] { const auto box = geometry(window); return box && box->x >= 500 && box->y >= 280; }, 60000))
        << "the application's window did not move";
    ASSERT_TRUE(waitForShowing(demo("menu", "Preferences"))) << "the application showed no menu bar";
    pause(500);
    startRecording(GetParam().pick, "Application Class");
    if (HasFatalFailure())
        return;

    // The notes, typed into the text area once a click gave it the keyboard.
    const auto area = waitForShowing(demo("text", ""));
    ASSERT_TRUE(area) << "no text area";
    ASSERT_TRUE(click(*area));
    ElementQuery notes = demo("text", "");
    notes.focused = true;
    ASSERT_TRUE(waitForShowing(notes)) << "the click did not give the text area the keyboard";
    pause(300);
    type("Meeting notes");
    std::string typed;
    ASSERT_TRUE(waitFor([&] {
        const auto shown = findElement(notes);
        return shown && (typed = shown->text) == "Meeting notes";
    }, 60000)) << "the text area holds \"" << typed << "\"";
    pause(600);

    // Preferences › Bold, a check item.
    auto bold = openMenu("Preferences", "check menu item", "Bold");
    ASSERT_TRUE(bold) << "the Preferences menu did not open";
    ASSERT_TRUE(click(*bold));
    closeToldAction();
    if (HasFatalFailure())
        return;

    // Preferences › Prefer Dark Theme, another check item: the windows turn dark.
    auto dark = openMenu("Preferences", "check menu item", "Prefer Dark Theme");
    ASSERT_TRUE(dark) << "the Preferences menu did not open";
    screenshot("3-preferences-menu");
    ASSERT_TRUE(click(*dark));
    closeToldAction();
    if (HasFatalFailure())
        return;

    // Help › About, and the about dialog's Close.
    const auto about = openMenu("Help", "menu item", "About");
    ASSERT_TRUE(about) << "the Help menu did not open";
    ASSERT_TRUE(click(*about));
    const auto close = waitForShowing(demo("push button", "Close"));
    ASSERT_TRUE(close) << "no about dialog";
    pause(person() ? 900 : 300); // a person reads the dialog
    screenshot("4-about-dialog");
    ASSERT_TRUE(click(*close));
    ASSERT_TRUE(waitFor([&] { return !findShowing(demo("push button", "Close")); }, 60000))
        << "Close did not close the dialog";
    pause(800);

    stopRecording("5-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("6-guide", &guide);
    if (HasFatalFailure())
        return;
    const std::vector<std::string> expected{
        "Type “Meeting notes”",
        "Choose “Preferences › Bold”",
        "Click “Close”",
        "Choose “Preferences › Prefer Dark Theme”",
        "Click “Close”",
        "Choose “Help › About”",
        "Click “Close”",
    };
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Roads, GtkMenuBarRoad, ::testing::ValuesIn(kGtkMenuBarCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// GTK 4's demonstration application (Debian's gtk-4-examples), its window
// away from the screen's corner: its menu bar is a popover menu bar, each
// menu a popover in a pop-up window of its own. Notes typed, File › Bold
// (told in a small dialog of its own, closed by its Close button), and
// Help › About, the about dialog's Credits page and its close button.
class Gtk4MenuBarRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"gtk4-demo-application"}; }

    static ElementQuery demo(const char* role, const std::string& name)
    {
        return inGtk4("gtk4-demo-application", role, name);
    }

    // Opens the menu `menu` of the bar and chooses `item` from its popover.
    void choose(const Gtk4Corner& corner, const char* menu, const char* item)
    {
        const auto title = waitForShowing(demo("menu item", menu));
        ASSERT_TRUE(title) << "no menu “" << menu << "”";
        ASSERT_TRUE(click(corner.onScreen(*title)));
        const auto shown = waitForShowing(demo("menu item", item));
        ASSERT_TRUE(shown) << "the menu “" << menu << "” did not open";
        pause(person() ? 500 : 150); // a person reads the menu
        const auto popover = findShowing(demo("menu", "GtkPopoverMenu"));
        ASSERT_TRUE(popover);
        const auto onScreen = inGtk4Window("gtk4-demo-application", *popover, *shown);
        ASSERT_TRUE(onScreen) << "no pop-up window shows the menu “" << menu << "”";
        ASSERT_TRUE(chooseFromPopover(*onScreen, demo("menu item", item), person()))
            << "the menu did not light up “" << item << "” under the pointer";
    }

    void clickInWindow(const ScreenBox& window, const ElementQuery& button, const char* what, bool closes = false)
    {
        clickInGtk4Window("gtk4-demo-application", window, button, what, closes);
    }
};

constexpr RoadCase kGtk4MenuBarCases[] = {
    {"PersonClicksPicksItsWindowStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
    {"InstantClicksPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
};

TEST_P(Gtk4MenuBarRoad, NotesCommandsAndTheAboutDialogsCreditsBecomeItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    Gtk4Corner corner;
    startGtk4Application("gtk4-demo-application", {{"GSK_RENDERER", "cairo"}}, demo("menu item", "File"),
                         "Application Class", demo("frame", "Application Class"), 530, 310, &corner);
    if (HasFatalFailure())
        return;
    pause(500);
    startRecording(GetParam().pick, "Application Class");
    if (HasFatalFailure())
        return;

    // The notes, typed into the text area once a click gave it the keyboard.
    const auto area = waitForShowing(demo("text", ""));
    ASSERT_TRUE(area) << "no text area";
    ASSERT_TRUE(click(corner.onScreen(*area)));
    ElementQuery notes = demo("text", "");
    notes.focused = true;
    ASSERT_TRUE(waitForShowing(notes)) << "the click did not give the text area the keyboard";
    pause(300);
    type("Meeting notes");
    std::string typed;
    ASSERT_TRUE(waitFor([&] {
        const auto shown = findElement(notes);
        return shown && (typed = shown->text) == "Meeting notes";
    }, 60000)) << "the text area holds \"" << typed << "\"";
    pause(600);

    // File › Bold, told in a dialog of its own, closed by its Close button
    // (which GTK 4.8 names "_Close Close").
    choose(corner, "File", "Bold");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForShowing(demo("label", "You activated action"))) << "no dialog told the action";
    const auto told = findShowing(demo("dialog", ""));
    ASSERT_TRUE(told);
    clickInWindow(*told, demo("push button", "_Close"), "dialog's Close button", true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return !findShowing(demo("label", "You activated action")); }, 60000))
        << "Close did not close the dialog";
    pause(600);

    // Help › About, the about dialog's Credits page, and its close button.
    choose(corner, "Help", "About");
    if (HasFatalFailure())
        return;
    const auto about = waitForShowing(demo("filler", "About GTK Code Demos"));
    ASSERT_TRUE(about) << "no about dialog";
    pause(person() ? 900 : 300); // a person reads the dialog
    clickInWindow(*about, demo("page tab", "Credits"), "about dialog's Credits tab");
    if (HasFatalFailure())
        return;
    pause(person() ? 900 : 300);
    screenshot("3-about-dialog");
    clickInWindow(*about, demo("push button", "Close"), "about dialog's close button", true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return !findShowing(demo("filler", "About GTK Code Demos")); }, 60000))
        << "the about dialog did not close";
    pause(800);

    stopRecording("4-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("5-guide", &guide);
    if (HasFatalFailure())
        return;
    // As a careful person writes it: each command by its menu and item, the
    // dialog's button by the word it shows (once, without its mnemonic), the
    // about dialog's page by its tab.
    const std::vector<std::string> expected{
        "Type “Meeting notes”",  "Choose “File › Bold”",  "Click “Close”",
        "Choose “Help › About”", "Click “Credits”",       "Click “Close”",
    };
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Roads, Gtk4MenuBarRoad, ::testing::ValuesIn(kGtk4MenuBarCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// GTK 4's icon browser, its window away from the corner: two categories
// chosen from its list view, then an icon from its grid view, whose details
// open in a dialog of their own. The list's and the grid's items have no
// names of their own, only the labels they show.
class IconBrowserRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"gtk4-icon-browser"}; }
    static ElementQuery icons(const char* role, const std::string& name) { return inGtk4("gtk4-icon-browser", role, name); }
};

// PCManFM (GTK 2, which joins no accessibility bus here): a folder made
// with Ctrl+Shift+N, its dialog's OK clicked, and the new folder, selected
// (its name light on the theme's selection), opened with a double click.
// Nothing of the program is on the bus: where its dialog's OK and the new
// folder stand is read off the screen, as a person finds them, and so are
// their names in the guide.
class FileManagerRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"pcmanfm"}; }

    // The screen's pixels in a box.
    static QImage grab(const ScreenBox& box)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->grabWindow(0, box.x, box.y, box.width, box.height).toImage() : QImage();
    }

    // Where a line reading `word` shows inside `within`, as the recogniser reads it.
    static std::optional<ScreenBox> findWord(const std::string& word, const ScreenBox& within)
    {
        const QImage shot = grab(within);
        auto recognizer = TextRecognizer::create();
        if (shot.isNull() || !recognizer)
            return std::nullopt;
        const auto lines = recognizer->recognize(shot);
        if (!lines)
            return std::nullopt;
        for (const auto& line : *lines) {
            const std::string text = withCapitalsAsShown(line.text); // "0K" as the OK it is
            if (text != word && !text.ends_with(" " + word))
                continue;
            if (const auto box = line.boxOfRange(text.size() - word.size(), text.size()))
                return ScreenBox{within.x + int(box->x()), within.y + int(box->y()), int(box->width()),
                                 int(box->height())};
        }
        return std::nullopt;
    }

    // The bounding box of what differs between two pictures of one box, on
    // screen; a few noisy pixels apart are not a change.
    static std::optional<ScreenBox> changedBetween(const QImage& before, const QImage& after, const ScreenBox& box)
    {
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        for (int y = 0; y < std::min(before.height(), after.height()); ++y)
            for (int x = 0; x < std::min(before.width(), after.width()); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            return std::nullopt;
        return ScreenBox{box.x + left, box.y + top, right - left + 1, bottom - top + 1};
    }
};

TEST_P(FileManagerRoad, AFolderMadeAndOpenedBecomesItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    QDir(applicationHome()).mkpath("Projects");
    QProcessEnvironment env = baseEnvironment();
    env.insert("HOME", applicationHome());
    env.insert("XDG_CONFIG_HOME", applicationHome() + "/config");
    env.remove("GTK_MODULES"); // no accessibility module: GTK 2 stays off the bus
    start("pcmanfm", {"--no-desktop", applicationHome() + "/Projects"}, env, "application.log");
    const QString window = waitForTitle("^Projects$", 60000);
    ASSERT_FALSE(window.isEmpty()) << "PCManFM showed no window";
    ASSERT_TRUE(xdotool({"windowsize", "--sync", window, "720", "480"}));
    ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "400", "240"}));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    std::optional<ScreenBox> frame;
    ASSERT_TRUE(waitFor([&] { return (frame = geometry(window)) && frame->x >= 380 && frame->y >= 200; }, 60000))
        << "the window did not move";
    pause(1000);
    startRecording(GetParam().pick, "Projects");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    pause(500);
    const QImage empty = grab(*frame);

    // Ctrl+Shift+N asks for the new folder's name in a dialog of its own.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+n"}));
    QString dialog;
    ASSERT_TRUE(waitFor([&] {
        QString ids;
        if (!xdotool({"search", "--onlyvisible", "--name", "Folder"}, &ids))
            return false;
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (id != window)
                dialog = id;
        return !dialog.isEmpty();
    }, 60000)) << "no dialog asked for the folder's name";
    pause(person() ? 900 : 400);
    screenshot("3-new-folder-dialog");
    const auto dialogBox = geometry(dialog);
    ASSERT_TRUE(dialogBox);
    std::optional<ScreenBox> ok;
    ASSERT_TRUE(waitFor([&] { return (ok = findWord("OK", *dialogBox)).has_value(); }, 20000))
        << "no OK shows in the dialog";
    ASSERT_TRUE(click(*ok));
    const QString made = applicationHome() + "/Projects/New";
    ASSERT_TRUE(waitFor([&] { return QFileInfo(made).isDir(); }, 60000)) << "PCManFM made no folder";
    pause(1200);
    screenshot("4-new-folder");

    // The new folder, selected: the name under its icon, where the view changed.
    const QImage shown = grab(*frame);
    ScreenBox view = *frame;
    view.height -= 60; // above the status bar, which counts the items
    const auto changed = changedBetween(empty.copy(0, 0, view.width, view.height),
                                        shown.copy(0, 0, view.width, view.height), view);
    ASSERT_TRUE(changed) << "the new folder did not show";
    const ScreenBox name{changed->centreX() - 8, changed->y + changed->height - 12, 16, 8};
    ASSERT_TRUE(xdotool({"mousemove", QString::number(name.centreX()), QString::number(name.centreY())}));
    pause(person() ? 700 : 100);
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "120", "1"}));
    ASSERT_FALSE(waitForTitle("^New$", 60000).isEmpty()) << "the double click did not open the folder";
    pause(900);

    stopRecording("5-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("6-guide", &guide);
    if (HasFatalFailure())
        return;
    // As a careful person writes it: the shortcut, the dialog's button and
    // the folder by the names they show.
    const auto titles = stepsOf(guide, "title");
    const std::vector<std::string> expected{"Press Ctrl + Shift + N", "Click “OK”", "Double-click “New”"};
    EXPECT_EQ(titles, expected) << "(the recording's files are in " << shots_ << ")";
    // The folder's highlight is its name, not the whole view.
    if (titles == expected) {
        const auto& open = guide.at("steps")[2];
        ASSERT_FALSE(open.at("annotations").empty());
        const auto& target = open.at("annotations")[0].at("targetRect");
        const double width = QGuiApplication::primaryScreen()->geometry().width();
        EXPECT_LT(target.value("width", 1.0) * width, 120) << open.dump(2);
        // Each step is shown in its window whole: the dialog, the file manager.
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_TRUE(guide.at("steps")[i].value("cropEnabled", false)) << guide.at("steps")[i].dump(2);
    }
}

// At a person's pace. (With instant clicks the dialog's step and the
// shortcut's are taken for an opening undone, the new folder being less of
// the screen than a change that counts: a fault of its own.)
constexpr RoadCase kFileManagerCases[] = {
    {"PersonClicksPicksItsWindowStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
};

INSTANTIATE_TEST_SUITE_P(Roads, FileManagerRoad, ::testing::ValuesIn(kFileManagerCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

TEST_P(IconBrowserRoad, AnIconFoundAndOpenedBecomesItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    Gtk4Corner corner;
    startGtk4Application("gtk4-icon-browser", {{"GSK_RENDERER", "cairo"}}, icons("label", "Network"), "Icon Browser",
                         icons("frame", "Icon Browser"), 420, 180, &corner);
    if (HasFatalFailure())
        return;
    pause(500);
    startRecording(GetParam().pick, "Icon Browser");
    if (HasFatalFailure())
        return;

    // Two categories, one after the other, as a person looks for an icon.
    for (const char* category : {"Editing", "Network"}) {
        const auto shown = waitForShowing(icons("label", category));
        ASSERT_TRUE(shown) << "no category “" << category << "”";
        ASSERT_TRUE(click(corner.onScreen(*shown)));
        const char* firstIcon = std::string(category) == "Editing" ? "format-indent-less" : "network-offline";
        ASSERT_TRUE(waitForShowing(icons("label", firstIcon))) << "the click on “" << category << "” did not show its icons";
        pause(person() ? 900 : 300); // a person looks over the icons
    }
    const auto offline = waitForSettled(icons("label", "network-offline"));
    ASSERT_TRUE(offline);
    // The tap comes a moment after the hand came onto the icon: one the
    // moment the pointer arrived opened nothing about once in ten runs on a
    // busy machine.
    ASSERT_TRUE(person() ? click(corner.onScreen(*offline)) : clickAt(corner.onScreen(*offline), "1", 0, 600));
    if (!waitForShowing(icons("dialog", "network-offline"))) {
        screenshot("3-no-details");
        FAIL() << "the icon's details did not open";
    }
    pause(800);
    screenshot("3-details");

    stopRecording("4-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("5-guide", &guide);
    if (HasFatalFailure())
        return;
    // As a careful person writes it: the categories and the icon by the
    // words they show.
    const std::vector<std::string> expected{"Click “Editing”", "Click “Network”", "Click “network-offline”"};
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Roads, IconBrowserRoad, ::testing::ValuesIn(kGtk4MenuBarCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// GNOME's text editor (GTK 4 with libadwaita), its window away from the
// corner: a line typed, its preferences opened from the main menu's popover,
// a switch turned on, a style scheme picked from a grid of previews (each
// drawing sample text) and the preferences closed by their own Close button.
class TextEditorRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"gnome-text-editor"}; }
    static ElementQuery editor(const char* role, const std::string& name, int nth = 0)
    {
        return inGtk4("gnome-text-editor", role, name, nth);
    }
};

TEST_P(TextEditorRoad, PreferencesChangedAndClosedBecomeItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    Gtk4Corner corner;
    // Its settings, drafts and the session it restores stay in its own home:
    // a run before on this desktop left a draft and another style.
    startGtk4Application("gnome-text-editor",
                         {{"GSK_RENDERER", "cairo"},
                          {"GSETTINGS_BACKEND", "memory"},
                          {"XDG_DATA_HOME", applicationHome() + "/data"},
                          {"XDG_STATE_HOME", applicationHome() + "/state"}},
                         editor("push button", "Open"),
                         "New Document \\(Draft\\) - Text Editor", editor("frame", "New Document"), 380, 160, &corner);
    if (HasFatalFailure())
        return;
    pause(500);
    startRecording(GetParam().pick, "Text Editor");
    if (HasFatalFailure())
        return;

    const auto page = waitForShowing(editor("text", ""));
    ASSERT_TRUE(page) << "no page to type on";
    ASSERT_TRUE(click(corner.onScreen(*page)));
    pause(300);
    type("Shopping list");
    ASSERT_TRUE(waitForShowing(editor("frame", "Shopping list"))) << "the window was not named after the line typed";
    pause(600);

    // The main menu's Preferences.
    const auto menu = waitForShowing(editor("push button", "Menu"));
    ASSERT_TRUE(menu) << "no main menu button";
    ASSERT_TRUE(click(corner.onScreen(*menu)));
    const auto preferencesItem = waitForShowing(editor("menu item", "Preferences"));
    ASSERT_TRUE(preferencesItem) << "the main menu did not open";
    pause(person() ? 500 : 150);
    const auto popover = findShowing(editor("menu", "GtkPopoverMenu"));
    ASSERT_TRUE(popover);
    const auto itemOnScreen = inGtk4Window("gnome-text-editor", *popover, *preferencesItem);
    ASSERT_TRUE(itemOnScreen) << "no pop-up window shows the main menu";
    ASSERT_TRUE(chooseFromPopover(*itemOnScreen, editor("menu item", "Preferences"), person()))
        << "the menu did not light up “Preferences” under the pointer";

    ASSERT_TRUE(waitForShowing(editor("check box", "Highlight Current Line"))) << "the preferences did not open";
    const auto preferences = findShowing(editor("frame", "Preferences"));
    ASSERT_TRUE(preferences);
    pause(person() ? 900 : 300); // a person looks the preferences over
    clickInGtk4Window("gnome-text-editor", *preferences, editor("check box", "Highlight Current Line"),
                      "switch “Highlight Current Line”");
    if (HasFatalFailure())
        return;
    pause(person() ? 700 : 300);
    // The third scheme is "Classic" (they are listed by name); each preview is named after its type.
    clickInGtk4Window("gnome-text-editor", *preferences, editor("filler", "GtkSourceStyleSchemePreview", 2),
                      "scheme “Classic”");
    if (HasFatalFailure())
        return;
    pause(person() ? 900 : 300);
    screenshot("3-preferences");
    // The main window has a Close button of its own: this one lies in the preferences.
    std::optional<ScreenBox> close;
    for (int nth = 0; nth < 3 && !close; ++nth)
        if (auto found = findShowing(editor("push button", "Close", nth));
            found && found->x + found->width <= preferences->width)
            close = found;
    ASSERT_TRUE(close) << "the preferences have no Close button";
    clickInGtk4Window("gnome-text-editor", *preferences, editor("push button", "Close"), "preferences' Close button",
                      true, close);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return !findShowing(editor("frame", "Preferences")); }, 60000))
        << "Close did not close the preferences";
    pause(800);

    stopRecording("4-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("5-guide", &guide);
    if (HasFatalFailure())
        return;
    // As a careful person writes it: the menu item chosen, the switch by its
    // row's title and the way it was turned, the scheme by its name (never
    // its preview's sample text).
    const std::vector<std::string> expected{
        "Type “Shopping list”",            "Click “Menu”",    "Choose “Preferences”",
        "Turn on “Highlight Current Line”", "Click “Classic”", "Click “Close”",
    };
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Roads, TextEditorRoad, ::testing::ValuesIn(kGtk4MenuBarCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// zenity's form (GTK 3): a name, a door code and a speed chosen from a
// drop-down list, sent with OK, which ends the program. Its fields and its
// list have no name and no relation to the labels beside them, and OK closes
// the window as it is released: at a person's pace the pointer rests on it
// first; with an instant click it does not, and only the screen names it.
class ZenityFormRoad : public ThirdPartyRoad {
protected:
    std::vector<const char*> programs() const override { return {"zenity"}; }
    static ElementQuery zen(const char* role, const std::string& name) { return {"zenity", role, name, ""}; }
};

TEST_P(ZenityFormRoad, DeliveryFormSentWithOkBecomesItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    const std::string code = "Wq&5#zT!";
    start("zenity", {"--forms", "--title", "Delivery", "--text", "Where should the parcel go?", "--add-entry", "Name",
                     "--add-password", "Door code", "--add-combo", "Speed", "--combo-values", "Standard|Express|Overnight"},
          baseEnvironment(), "application.log");
    QString windows;
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Delivery$"}, &windows));
    const QString window = windows.trimmed().split('\n').last();
    // Away from the screen's corner.
    ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "1230", "520"}));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(waitFor([&] { const auto box = geometry(window); return box && box->x >= 1200 && box->y >= 500; }, 60000))
        << "the form's window did not move";
    pause(500);
    startRecording(GetParam().pick, "Delivery");
    if (HasFatalFailure())
        return;

    const auto name = waitForShowing(zen("text", ""));
    ASSERT_TRUE(name) << "no name field";
    ASSERT_TRUE(click(*name));
    pause(300);
    type("Ada Lovelace");
    pause(500);
    const auto door = waitForShowing(zen("password text", ""));
    ASSERT_TRUE(door) << "no door code field";
    ASSERT_TRUE(click(*door));
    pause(300);
    type(QString::fromStdString(code));
    pause(500);
    const auto speed = waitForShowing(zen("combo box", ""));
    ASSERT_TRUE(speed) << "no speed list";
    ASSERT_TRUE(click(*speed));
    const auto express = waitForShowing(zen("menu item", "Express"));
    ASSERT_TRUE(express) << "the speed list did not open";
    pause(person() ? 600 : 150);
    screenshot("3-speed-list");
    ASSERT_TRUE(click(*express));
    pause(600);
    const auto ok = waitForShowing(zen("push button", "OK"));
    ASSERT_TRUE(ok) << "no OK button";
    ASSERT_TRUE(click(*ok));
    // zenity prints the form's values and ends.
    std::string sent;
    ASSERT_TRUE(waitFor([&] {
        sent = readText(fs::path(home_.path().toStdString()) / "application.log");
        return sent.find("Express") != std::string::npos;
    }, 60000)) << "the form was not sent: " << sent;
    EXPECT_NE(sent.find("Ada Lovelace|" + code + "|Express"), std::string::npos) << sent;
    pause(800);

    stopRecording("5-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("6-guide", &guide);
    if (HasFatalFailure())
        return;
    // Each field named by the label beside it; the door code never quoted;
    // OK named from itself at a person's pace and from the screen when the
    // click left no time to read it.
    const std::vector<std::string> expected{
        "Type “Ada Lovelace” in the “Name” field",
        "Type your password",
        "Open the “Speed” menu",
        "Choose “Express”",
        "Click “OK”",
    };
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    expectSecretNowhere(code);
}

// zenity's list (a GTK 3 tree view): a row chosen by a click on its
// second column, then OK, which ends the program.
TEST_P(ZenityFormRoad, FruitChosenFromAListBecomesItsGuide)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    start("zenity", {"--list", "--title", "Fruit", "--text", "Pick one", "--column", "Fruit", "--column", "Colour", "Apple",
                     "Red", "Banana", "Yellow", "Cherry", "Dark"},
          baseEnvironment(), "application.log");
    QString windows;
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--name", "^Fruit$"}, &windows));
    const QString window = windows.trimmed().split('\n').last();
    ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "1330", "120"}));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(waitFor([&] { const auto box = geometry(window); return box && box->x >= 1300 && box->y >= 100; }, 60000))
        << "the list's window did not move";
    pause(500);
    startRecording(GetParam().pick, "Fruit");
    if (HasFatalFailure())
        return;
    // The row chosen on its second column, as a hand lands anywhere on it.
    const auto yellow = waitForShowing(zen("table cell", "Yellow"));
    ASSERT_TRUE(yellow) << "no list";
    ASSERT_TRUE(click(*yellow));
    pause(600);
    const auto ok = waitForShowing(zen("push button", "OK"));
    ASSERT_TRUE(ok) << "no OK button";
    ASSERT_TRUE(click(*ok));
    std::string sent;
    ASSERT_TRUE(waitFor([&] {
        sent = readText(fs::path(home_.path().toStdString()) / "application.log");
        return sent.find("Banana") != std::string::npos;
    }, 60000)) << "the choice was not sent: " << sent;
    pause(800);
    stopRecording("5-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("6-guide", &guide);
    if (HasFatalFailure())
        return;
    // The row named by the cell clicked, as it shows; OK named from itself
    // at a person's pace and from the screen when the click left no time.
    EXPECT_EQ(stepsOf(guide, "title"), (std::vector<std::string>{"Click “Yellow”", "Click “OK”"}))
        << "(the recording's files are in " << shots_ << ")";
}

INSTANTIATE_TEST_SUITE_P(Roads, ZenityFormRoad, ::testing::ValuesIn(kGtkMenuBarCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The accessibility thread dispatches the default GLib context; the
    // screenshots need a connection to the display.
    quorva::keepMainLoopOffDefaultContext();
    if (std::getenv("DISPLAY") && !GTEST_FLAG_GET(list_tests))
        qputenv("QT_QPA_PLATFORM", "xcb");
    std::unique_ptr<QCoreApplication> app;
    if (std::getenv("DISPLAY") && !GTEST_FLAG_GET(list_tests))
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
