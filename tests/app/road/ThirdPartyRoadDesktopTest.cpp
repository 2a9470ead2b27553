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
// submenu. Everything is driven with xdotool; where things are is read from
// the accessibility bus, as a person reads the screen.
// Screenshots of the key moments go to QUORVA_ROAD_SCREENSHOTS (or the build folder).

#include "AccessibleScreen.h"

#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/LinuxPermissions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace quorva::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How the recording ends.
enum class Stop { shortcut, trayMenu };
// What the person picks in the record picker.
enum class Pick { applicationWindow, entireScreen };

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

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (Clock::now() > end)
            return done();
        pause(100);
    }
    return true;
}

bool xdotool(const QStringList& arguments, QString* out = nullptr)
{
    QProcess p;
    p.start("xdotool", arguments);
    if (!p.waitForFinished(20000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A click: the pointer comes to rest on the element (GTK takes a press only
// once the pointer has entered), then the button goes down and, after
// `holdMs` (a hand holds it about a tenth of a second), up.
bool clickAt(const ScreenBox& box, const char* button = "1", int holdMs = 0)
{
    if (!xdotool({"mousemove", QString::number(box.centreX()), QString::number(box.centreY())}))
        return false;
    pause(150);
    if (holdMs <= 0)
        return xdotool({"click", button});
    return xdotool({"mousedown", button}) && (pause(holdMs), true) && xdotool({"mouseup", button});
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string screenshotFolder()
{
    if (const char* folder = std::getenv("QUORVA_ROAD_SCREENSHOTS"))
        return folder;
    return QUORVA_ROAD_SCREENSHOTS;
}

class ThirdPartyRoad : public ::testing::TestWithParam<RoadCase> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs an X display (run inside desktop-run)";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        if (GetParam().stop == Stop::trayMenu && QStandardPaths::findExecutable("trayer").isEmpty())
            GTEST_SKIP() << "trayer is not installed (scripts/setup installs it): no tray to hold the icon";
        if (!QFile::exists(QUORVA_EXECUTABLE))
            GTEST_SKIP() << QUORVA_EXECUTABLE << " is not built";
        if (!accessibilityBusReachable(2.0))
            GTEST_SKIP() << "needs the accessibility bus (run inside desktop-run)";
        // Global shortcuts are exclusive and synthetic keys reach every client:
        // the desktop tests of other programs take turns with this one.
        std::string display = std::getenv("DISPLAY");
        for (auto& ch : display)
            if (ch == '/' || ch == ':')
                ch = '_';
        keyboardLock_ = ::open(("/tmp/quorva-controls-keys" + display + ".lock").c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (keyboardLock_ >= 0)
            ::flock(keyboardLock_, LOCK_EX);
        // What the setup does when it is finished: the accessibility bus is on,
        // so applications describe their windows.
        ASSERT_TRUE(LinuxPermissions().request(PermissionKind::accessibility));
        ASSERT_TRUE(home_.isValid());
        QDir(home_.path()).mkpath("quorva/config/Quorva");
        QDir(home_.path()).mkpath("quorva/data");
        QDir(home_.path()).mkpath("quorva/runtime");
        QFile::setPermissions(home_.path() + "/quorva/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(home_.path() + "/quorva/config/Quorva/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasFinishedSetup": true})");
        settings.close();
        // One folder per test and case: the name up to the case, then the case.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        test = test.substr(0, test.find('/'));
        shots_ = screenshotFolder() + "/road-" + test + "-" + GetParam().name;
        fs::create_directories(shots_);
    }

    void TearDown() override
    {
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            QProcess* p = *it;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(3000);
            delete p;
        }
        processes_.clear();
        if (HasFailure())
            for (const char* log : {"quorva.log", "application.log"})
                std::printf("---- %s ----\n%s\n", log, readText(fs::path(home_.path().toStdString()) / log).c_str());
        if (keyboardLock_ >= 0)
            ::close(keyboardLock_);
    }

    QProcess* start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                    const QString& log)
    {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(env.value("HOME", home_.path())); // where a save dialog opens
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(home_.path() + "/" + log);
        p->start(program, arguments);
        processes_.push_back(p);
        return p;
    }

    QProcessEnvironment baseEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_NO_GLIB");
        env.remove("QT_ACCESSIBILITY");
        env.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        return env;
    }

    void startQuorva()
    {
        QProcessEnvironment env = baseEnvironment();
        const QString home = home_.path() + "/quorva";
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        env.insert("QUORVA_OFFLINE", "1"); // no models: the guide comes from the steps alone
        env.insert("QUORVA_LOG_STDERR", "1");
        quorva_ = start(QUORVA_EXECUTABLE, {}, env, "quorva.log");
    }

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

    // A tray on the screen's top edge, as a desktop panel has.
    void startTray()
    {
        start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"},
              baseEnvironment(), "trayer.log");
    }

    // The application started as a person finds it after its setup: its
    // library window open, its icon in the tray when the case stops from there.
    void startQuorvaWithItsTray()
    {
        if (GetParam().stop == Stop::trayMenu)
            startTray();
        startQuorva();
        ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 20000))
            << "no library window";
        if (GetParam().stop == Stop::trayMenu) {
            ASSERT_TRUE(waitFor([&] { auto box = trayBox(); return box && box->width >= 20; }, 15000))
                << "the tray holds no icon";
        }
    }

    // Brings the application's window (of this X class) to the front.
    void activate(const char* windowClass)
    {
        QString windows;
        ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--class", windowClass}, &windows));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", windows.trimmed().split('\n').last()}));
        pause(500);
    }

    // The recording shortcut; no models are on this computer, so the
    // application asks first, and the person records anyway. Then the record
    // picker: the application's window (its card's name holds `windowCard`),
    // or the whole screen.
    void startRecording(const std::string& windowCard)
    {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
        const auto recordNow = waitForShowing(quorva("push button", "Record now"));
        ASSERT_TRUE(recordNow) << "the question about the missing models did not show";
        pause(400);
        screenshot("1-models-question");
        ASSERT_TRUE(clickAt(*recordNow));

        const auto card = GetParam().pick == Pick::applicationWindow
                              ? waitForShowing(quorva("push button", "Record ", windowCard))
                              : waitForShowing(quorva("push button", "Record the entire screen"));
        ASSERT_TRUE(card) << "the record picker did not show its card";
        pause(600); // the pictures of the cards come in
        screenshot("2-record-picker");
        ASSERT_TRUE(clickAt(*card));
        ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 15000)) << "no recording started";
        ASSERT_TRUE(waitFor([&] { return !xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 10000))
            << "the library window stayed on screen while recording";
        pause(1000); // a person sees the recording has started
    }

    // The stop, with the shortcut or from the tray's menu.
    void stopRecording()
    {
        if (GetParam().stop == Stop::shortcut) {
            ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
            return;
        }
        const auto tray = trayBox();
        ASSERT_TRUE(tray);
        trayBottom_ = tray->y + tray->height;
        ASSERT_TRUE(clickAt(*tray, "3")); // the tray's menu opens on the other button
        // A menu without a parent window is no child of its application on
        // the accessibility bus (toolkits leave pop-ups out of the tree): the
        // menu is found as the person sees it, the window that opened by the
        // tray, its first row the Stop item.
        std::optional<ScreenBox> menu;
        ASSERT_TRUE(waitFor([&] { return (menu = popupBelow(*tray)).has_value(); }, 10000))
            << "the tray menu did not open";
        pause(400); // a person reads the menu
        screenshot("4-tray-menu");
        const ScreenBox stopRow{menu->x + 8, menu->y + 4, std::min(menu->width - 16, 120), 16};
        ASSERT_TRUE(clickAt(stopRow));
    }

    // The guide the stop ends in: the library window comes back with it. Its
    // recording's files are copied beside the screenshots, for a look afterwards.
    void waitForGuide(nlohmann::json* guide)
    {
        ASSERT_EQ(recordings().size(), 1u);
        folder_ = recordings().front();
        ASSERT_TRUE(waitFor([&] { return fs::exists(folder_ / "guide.json"); }, 45000)) << "no guide was written";
        const QString quorvaPid = QString::number(quorva_->processId());
        ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--pid", quorvaPid}); }, 15000))
            << "no window of the application came back with the guide";
        pause(1500);
        screenshot("5-guide");
        std::error_code ignored;
        for (const char* name : {"events.json", "guide.json", "pipeline-debug.json", "manifest.json", "fingerprints.bin"})
            fs::copy_file(folder_ / name, fs::path(shots_) / name, fs::copy_options::overwrite_existing, ignored);
        fs::remove_all(fs::path(shots_) / "frames", ignored);
        fs::copy(folder_ / "frames", fs::path(shots_) / "frames", fs::copy_options::recursive, ignored);
        *guide = nlohmann::json::parse(readText(folder_ / "guide.json"));
    }

    static std::vector<std::string> stepsOf(const nlohmann::json& guide, const char* field)
    {
        std::vector<std::string> out;
        for (const auto& step : guide.at("steps"))
            out.push_back(step.value(field, ""));
        return out;
    }

    // What every guide of a recorded application keeps to: its steps are the
    // application's, none shows this application, nor does the title; when
    // the tray's menu stopped the recording, the press on the tray icon that
    // opened the menu reached the recording (the click on the menu's item
    // stopped it first) and made no step.
    void expectOnlyTheApplication(const nlohmann::json& guide, const std::string& appName)
    {
        for (const auto& step : guide.at("steps")) {
            const std::string all = step.dump();
            EXPECT_EQ(all.find("Quorva"), std::string::npos) << "a step shows this application: " << all;
            EXPECT_EQ(step.value("appName", ""), appName) << step.dump(2);
        }
        EXPECT_EQ(guide.value("title", "").find("Quorva"), std::string::npos) << guide.value("title", "");
        if (GetParam().stop != Stop::trayMenu)
            return;
        const auto events = nlohmann::json::parse(readText(folder_ / "events.json"));
        const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        const auto onTray = std::count_if(events.begin(), events.end(), [&](const nlohmann::json& e) {
            return e.value("kind", "") == "down" && e.value("button", "") == "right"
                   && e.at("location").value("y", 1.0) * screenHeight < trayBottom_;
        });
        EXPECT_EQ(onTray, 1) << "the press on the tray icon was not recorded";
    }

    fs::path sessionsFolder() const { return fs::path(home_.path().toStdString()) / "quorva/data/Quorva/Sessions"; }

    std::vector<fs::path> recordings() const
    {
        std::vector<fs::path> out;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(sessionsFolder(), error))
            if (entry.is_directory())
                out.push_back(entry.path());
        return out;
    }

    void screenshot(const std::string& name)
    {
        QCoreApplication::processEvents();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            EXPECT_TRUE(screen->grabWindow(0).save(QString::fromStdString(shots_ + "/" + name + ".png"), "PNG"))
                << "no screenshot " << name;
        }
    }

    void type(const QString& text)
    {
        ASSERT_TRUE(xdotool({"type", "--delay", QString::number(GetParam().typingDelayMs), text}));
    }

    // The tray's window, where the application's icon sits.
    std::optional<ScreenBox> trayBox()
    {
        QString ids;
        if (!xdotool({"search", "--onlyvisible", "--class", "trayer"}, &ids))
            return std::nullopt;
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (const auto box = geometry(id); box && box->width >= 16 && box->height >= 16)
                return box;
        return std::nullopt;
    }

    // The application's visible window that opened just below the tray (its menu).
    std::optional<ScreenBox> popupBelow(const ScreenBox& tray)
    {
        QString ids;
        if (!xdotool({"search", "--onlyvisible", "--pid", QString::number(quorva_->processId())}, &ids))
            return std::nullopt;
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
            const auto box = geometry(id);
            if (box && box->width >= 100 && box->height >= 60 && box->y >= tray.y
                && box->y <= tray.y + tray.height + 40)
                return box;
        }
        return std::nullopt;
    }

    static std::optional<ScreenBox> geometry(const QString& window)
    {
        QString shell;
        if (!xdotool({"getwindowgeometry", "--shell", window}, &shell))
            return std::nullopt;
        ScreenBox box;
        for (const QString& line : shell.split('\n')) {
            if (line.startsWith("X="))
                box.x = line.mid(2).toInt();
            if (line.startsWith("Y="))
                box.y = line.mid(2).toInt();
            if (line.startsWith("WIDTH="))
                box.width = line.mid(6).toInt();
            if (line.startsWith("HEIGHT="))
                box.height = line.mid(7).toInt();
        }
        return box;
    }

    static ElementQuery quorva(const char* role, const std::string& prefix, const std::string& also = {})
    {
        return {"Quorva", role, prefix, also};
    }

    QTemporaryDir home_{QDir::tempPath() + "/road-XXXXXX"};
    std::string shots_;
    std::vector<QProcess*> processes_;
    QProcess* quorva_ = nullptr;
    fs::path folder_; // the recording
    int trayBottom_ = 0;
    int keyboardLock_ = -1;
};

ElementQuery featherPad(const char* role, const std::string& prefix)
{
    return {"FeatherPad", role, prefix, ""};
}

TEST_P(ThirdPartyRoad, FeatherPadLetterSavedTwiceBecomesItsGuide)
{
    if (QStandardPaths::findExecutable("featherpad").isEmpty())
        GTEST_SKIP() << "featherpad is not installed";
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    startApplication("featherpad");
    ASSERT_TRUE(waitForShowing(featherPad("menu item", "File"))) << "FeatherPad did not show its File menu";
    activate("featherpad");
    if (HasFatalFailure())
        return;
    startRecording("FeatherPad");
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
    ASSERT_TRUE(waitFor([&] { return QFile::exists(saved); }, 10000)) << "FeatherPad did not save the letter";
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
    ASSERT_TRUE(waitFor([&] { return lines() == "Dear Ada!"; }, 10000))
        << "Ctrl+S did not save the letter: " << readText(saved.toStdString());
    pause(700);

    stopRecording();
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide(&guide);
    if (HasFatalFailure())
        return;

    // As a careful person writes it: the typing, the menu path, the file name
    // in its field, the last word, the shortcut; the click that stopped the
    // recording (in the tray menu) made no step.
    const auto titles = stepsOf(guide, "title");
    const std::vector<std::string> expected{"Type “Dear Ada”", "Choose “File › Save As”",
                                            "Type “letter.txt” in the “File name:” field and press Enter",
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
    static ElementQuery factory(const char* role, const std::string& name, int nth = 0)
    {
        ElementQuery query{"gtk3-widget-factory", role, name, ""};
        query.nth = nth;
        return query;
    }

    // A click as a hand makes it, the button held a tenth of a second.
    static bool press(const ScreenBox& box, const char* button = "1") { return clickAt(box, button, 100); }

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
    if (QStandardPaths::findExecutable("gtk3-widget-factory").isEmpty())
        GTEST_SKIP() << "gtk-3-examples is not installed";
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
    startRecording("Widget Factory");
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
    ASSERT_TRUE(waitFor([&] { return !findShowing(factory("dialog", "About GTK Widget Factory")); }, 10000))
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

    stopRecording();
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide(&guide);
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
    for (const auto& event : nlohmann::json::parse(readText(folder_ / "events.json")))
        if (event.value("kind", "") == "key" && event.contains("element")
            && event.at("element").value("role", "") == "AXTextField")
            typedIntoEntry += event.at("key").value("text", "");
    EXPECT_EQ(typedIntoEntry, "Lovelace");
    expectOnlyTheApplication(guide, "Widget Factory"); // the name its desktop file gives
}

INSTANTIATE_TEST_SUITE_P(Roads, WidgetFactoryRoad, ::testing::ValuesIn(kWidgetFactoryCases),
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
