// The whole road with a real third-party application, as a person takes it:
// the application (its real executable, setup finished, no models on this
// computer) with its tray icon in a real tray, FeatherPad beside it; the
// recording shortcut pressed, the question about the missing models and the
// record picker answered with the pointer, a letter typed and saved through
// FeatherPad's File menu and save dialog, saved again with Ctrl+S, the
// recording stopped with the shortcut or from the tray menu; then the guide
// on disk read step by step. Everything is driven with xdotool; where things
// are is read from the accessibility bus, as a person reads the screen.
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
enum class Pick { featherPadWindow, entireScreen };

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
    {"PersonTypingPicksFeatherPadStopsWithShortcut", 250, Pick::featherPadWindow, Stop::shortcut},
    // xdotool's own speed.
    {"FastTypingPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
    // The tray lies outside the window recorded.
    {"PersonTypingPicksFeatherPadStopsFromTrayMenu", 250, Pick::featherPadWindow, Stop::trayMenu},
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

bool clickAt(const ScreenBox& box, const char* button = "1")
{
    return xdotool({"mousemove", QString::number(box.centreX()), QString::number(box.centreY())}) && (pause(150), true)
           && xdotool({"click", button});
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
        for (const char* tool : {"xdotool", "featherpad"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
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
        QDir(home_.path()).mkpath("featherpad/config");
        QFile settings(home_.path() + "/quorva/config/Quorva/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasFinishedSetup": true})");
        settings.close();
        shots_ = screenshotFolder() + "/road-" + GetParam().name;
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
            for (const char* log : {"quorva.log", "featherpad.log"})
                std::printf("---- %s ----\n%s\n", log, readText(fs::path(home_.path().toStdString()) / log).c_str());
        if (keyboardLock_ >= 0)
            ::close(keyboardLock_);
    }

    QProcess* start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                    const QString& log)
    {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(env.value("HOME", home_.path())); // where FeatherPad's save dialog opens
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

    void startFeatherPad()
    {
        QProcessEnvironment env = baseEnvironment();
        env.insert("HOME", home_.path() + "/featherpad");
        env.insert("XDG_CONFIG_HOME", home_.path() + "/featherpad/config");
        start("featherpad", {}, env, "featherpad.log");
    }

    // A tray on the screen's top edge, as a desktop panel has.
    void startTray()
    {
        start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"},
              baseEnvironment(), "trayer.log");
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

    QTemporaryDir home_{QDir::tempPath() + "/road-XXXXXX"};
    std::string shots_;
    std::vector<QProcess*> processes_;
    QProcess* quorva_ = nullptr;
    int trayBottom_ = 0;
    int keyboardLock_ = -1;
};

ElementQuery quorva(const char* role, const std::string& prefix, const std::string& also = {})
{
    return {"Quorva", role, prefix, also};
}

ElementQuery featherPad(const char* role, const std::string& prefix)
{
    return {"FeatherPad", role, prefix, ""};
}

TEST_P(ThirdPartyRoad, FeatherPadLetterSavedTwiceBecomesItsGuide)
{
    const RoadCase& road = GetParam();
    if (road.stop == Stop::trayMenu)
        startTray();
    startQuorva();
    // After setup the library window opens; the tray icon sits in the tray.
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 20000))
        << "no library window";
    if (road.stop == Stop::trayMenu) {
        ASSERT_TRUE(waitFor([&] { auto box = trayBox(); return box && box->width >= 20; }, 15000))
            << "the tray holds no icon";
    }
    startFeatherPad();
    const auto file = waitForShowing(featherPad("menu item", "File"));
    ASSERT_TRUE(file) << "FeatherPad did not show its File menu";
    QString featherPadWindow;
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--class", "featherpad"}, &featherPadWindow));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", featherPadWindow.trimmed().split('\n').last()}));
    pause(500);

    // The recording shortcut; no models are on this computer, so the
    // application asks first, and the person records anyway.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
    const auto recordNow = waitForShowing(quorva("push button", "Record now"));
    ASSERT_TRUE(recordNow) << "the question about the missing models did not show";
    pause(400);
    screenshot("1-models-question");
    ASSERT_TRUE(clickAt(*recordNow));

    // The record picker: FeatherPad's window, or the whole screen.
    const auto card = road.pick == Pick::featherPadWindow
                          ? waitForShowing(quorva("push button", "Record ", "FeatherPad"))
                          : waitForShowing(quorva("push button", "Record the entire screen"));
    ASSERT_TRUE(card) << "the record picker did not show its card";
    pause(600); // the pictures of the cards come in
    screenshot("2-record-picker");
    ASSERT_TRUE(clickAt(*card));
    ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 15000)) << "no recording started";
    ASSERT_TRUE(waitFor([&] { return !xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 10000))
        << "the library window stayed on screen while recording";
    pause(1000); // a person sees the recording has started

    // The letter, typed into the editor, which has the keyboard again.
    type("Dear Ada");
    pause(400);
    ASSERT_TRUE(clickAt(*waitForShowing(featherPad("menu item", "File"))));
    const auto saveAs = waitForShowing(featherPad("menu item", "Save As"));
    ASSERT_TRUE(saveAs) << "the File menu did not open";
    pause(400); // a person reads the menu
    ASSERT_TRUE(clickAt(*saveAs));
    ASSERT_TRUE(waitForShowing(featherPad("push button", "Save"))) << "no save dialog";
    pause(700);
    type("letter.txt");
    screenshot("3-save-dialog");
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const QString saved = home_.path() + "/featherpad/letter.txt";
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

    // The stop.
    if (road.stop == Stop::shortcut) {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
    } else {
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

    // The guide: the library window comes back with it.
    ASSERT_EQ(recordings().size(), 1u);
    const fs::path folder = recordings().front();
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "guide.json"); }, 45000)) << "no guide was written";
    const QString quorvaPid = QString::number(quorva_->processId());
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--pid", quorvaPid}); }, 15000))
        << "no window of the application came back with the guide";
    pause(1500);
    screenshot("5-guide");
    std::error_code ignored;

    // The recording's own files beside the screenshots, for a look afterwards.
    for (const char* name : {"events.json", "guide.json", "pipeline-debug.json", "manifest.json"})
        fs::copy_file(folder / name, fs::path(shots_) / name, fs::copy_options::overwrite_existing, ignored);
    const auto guide = nlohmann::json::parse(readText(folder / "guide.json"));
    std::vector<std::string> titles, kinds;
    for (const auto& step : guide.at("steps")) {
        titles.push_back(step.value("title", ""));
        kinds.push_back(step.value("kind", ""));
    }
    // As a careful person writes it: the typing, the menu path, the file name
    // in its field, the last word, the shortcut; the click that stopped the
    // recording (in the tray menu) made no step.
    const std::vector<std::string> expected{"Type “Dear Ada”", "Choose “File › Save As”",
                                            "Type “letter.txt” in the “File name:” field and press Enter",
                                            "Type “!”", "Press Ctrl + S to save"};
    EXPECT_EQ(titles, expected) << "(the recording's files are in " << shots_ << ")";
    EXPECT_EQ(kinds, (std::vector<std::string>{"typing", "click", "typing", "typing", "shortcut"}));
    if (titles == expected) {
        EXPECT_EQ(guide.at("steps")[2].at("keys"), nlohmann::json::array({"Enter"}));
        EXPECT_EQ(guide.at("steps")[4].at("keys"), nlohmann::json::array({"Ctrl", "S"}));
    }
    for (const auto& step : guide.at("steps")) {
        const std::string all = step.dump();
        EXPECT_EQ(all.find("Quorva"), std::string::npos) << "a step shows this application: " << all;
        EXPECT_EQ(step.value("appName", ""), "FeatherPad") << step.dump(2);
    }
    EXPECT_EQ(guide.value("title", "").find("Quorva"), std::string::npos) << guide.value("title", "");
    if (road.stop == Stop::trayMenu) {
        // The press on the tray icon that opened the menu reached the
        // recording (the click on the menu's item stopped it first), and it
        // is no step: the last step is the save.
        const auto events = nlohmann::json::parse(readText(folder / "events.json"));
        const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        const auto onTray = std::count_if(events.begin(), events.end(), [&](const nlohmann::json& e) {
            return e.value("kind", "") == "down" && e.value("button", "") == "right"
                   && e.at("location").value("y", 1.0) * screenHeight < trayBottom_;
        });
        EXPECT_EQ(onTray, 1) << "the press on the tray icon was not recorded";
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ThirdPartyRoad, ::testing::ValuesIn(kCases),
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
