// What the whole-road tests share: the real application (its executable,
// setup finished, no models on this computer) started on the test display,
// a tray for its icon, xdotool to drive it as a person does, the recordings
// it makes and screenshots of the key moments (in QUORVA_ROAD_SCREENSHOTS,
// or the build folder).
#pragma once

#include "AccessibleScreen.h"

#include "document/StepRenderCache.h"
#include "generation/HidesAgainstFullRead.h"
#include "model/Guide.h"
#include "model/SharedJsonCoders.h"
#include "model/RecordingManifest.h"
#include "platform/AtspiAccessibility.h"
#include "platform/LinuxPermissions.h"
#include "support/WindowArea.h"
#include "support/Xdotool.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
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
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorva::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How the recording ends.
enum class Stop { shortcut, trayMenu };
// What the person picks in the record picker.
enum class Pick { applicationWindow, entireScreen };

inline void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

inline bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (Clock::now() > end)
            return done();
        pause(100);
    }
    return true;
}

inline bool xdotool(const QStringList& arguments, QString* out = nullptr)
{
    return runXdotoolServingEvents(arguments, out);
}

// A click: the pointer comes to rest on the element (GTK takes a press only
// once the pointer has entered), then the button goes down and, after
// `holdMs`, up. A hand holds it about a tenth of a second; xdotool's own
// click (`holdMs` 0) releases at once, before any program could read what is
// under the pointer, and a page may change on the release.
inline bool clickAt(const ScreenBox& box, const char* button = "1", int holdMs = 0, int restMs = 150)
{
    if (!xdotool({"mousemove", QString::number(box.centreX()), QString::number(box.centreY())}))
        return false;
    pause(restMs);
    if (holdMs <= 0)
        return xdotool({"click", button});
    return xdotool({"mousedown", button}) && (pause(holdMs), true) && xdotool({"mouseup", button});
}

inline std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string screenshotFolder()
{
    if (const char* folder = std::getenv("QUORVA_ROAD_SCREENSHOTS"))
        return folder;
    return QUORVA_ROAD_SCREENSHOTS;
}

// What shows in this application by that role and name.
inline ElementQuery quorva(const char* role, const std::string& prefix, const std::string& also = {})
{
    return {"Quorva", role, prefix, also};
}

// One case of the road: the application started in a private home, with the
// other programs the case drives. A fixture derives from it (and from
// ::testing::WithParamInterface for its table of cases) and says what the
// case is called (the name of its folder of screenshots), how it stops, how
// fast it types and what it needs.
class RoadSession : public ::testing::Test {
protected:
    virtual std::string caseName() const = 0;
    virtual Stop stopWay() const = 0;
    virtual int typingDelayMs() const = 0; // xdotool waits half the delay after each press and release
    virtual std::vector<const char*> programs() const = 0; // skipped without them (xdotool besides)

    void SetUp() override
    {
        // Names the evidence a recording keeps when asked (QUORVA_KEEP_CAPTURE_EVIDENCE).
        if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
            ::setenv("QUORVA_CAPTURE_EVIDENCE_LABEL",
                     (std::string(test->test_suite_name()) + "." + test->name()).c_str(), 1);
        if (!std::getenv("DISPLAY") || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs an X display (run inside desktop-run)";
        std::vector<const char*> tools = programs();
        tools.insert(tools.begin(), "xdotool");
        for (const char* tool : tools)
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        if (stopWay() == Stop::trayMenu && QStandardPaths::findExecutable("trayer").isEmpty())
            GTEST_SKIP() << "trayer is not installed (scripts/setup installs it): no tray to hold the icon";
        if (!QFile::exists(executable()))
            GTEST_SKIP() << executable().toStdString() << " is not built";
        if (!accessibilityBusReachable(10.0))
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
        shots_ = screenshotFolder() + "/road-" + caseName();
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
            for (const std::string& log : logs_)
                std::printf("---- %s ----\n%s\n", log.c_str(), readText(fs::path(home_.path().toStdString()) / log).c_str());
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
        logs_.push_back(log.toStdString());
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

    // `extra` is added to the application's environment.
    void startQuorva(const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = baseEnvironment();
        const QString home = home_.path() + "/quorva";
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_RUNTIME_DIR", home + "/runtime");
        env.insert("QUORVA_OFFLINE", "1"); // no models: the guide comes from the steps alone
        env.insert("QUORVA_LOG_STDERR", "1");
        env.insert(extra);
        QStringList arguments = launcher();
        arguments.append(executable());
        const QString program = arguments.takeFirst();
        quorva_ = start(program, arguments, env, "quorva.log");
    }

    // The application's executable: the one built beside the tests, or the
    // one QUORVA_ROAD_EXECUTABLE names (an older build, to see a test fail).
    static QString executable()
    {
        if (const char* other = std::getenv("QUORVA_ROAD_EXECUTABLE"); other && *other)
            return QString::fromLocal8Bit(other);
        return QUORVA_EXECUTABLE;
    }

    // What starts the application, before its executable (empty: nothing;
    // {"taskset", "-c", "0"}: on one processor). It must exec the
    // executable, so the process started is the application's.
    virtual QStringList launcher() const { return {}; }

    // The small application of these tests (a button that changes the
    // screen, a plain-text editor), its window on screen at the top left;
    // its editor's text goes to `textFile` on every change.
    void startRoadTestWindow(const fs::path& textFile = {})
    {
        start(QUORVA_ROAD_TEST_WINDOW, {QString::fromStdString(textFile.string())}, baseEnvironment(),
              "road-test-window.log");
        const QString window = waitForTitle("^Road test window$", 60000);
        ASSERT_FALSE(window.isEmpty()) << "the test window did not show";
        ASSERT_TRUE(xdotool({"windowmove", window, "40", "60"}));
        pause(500);
    }

    // A tray on the screen's top edge, as a desktop panel has.
    void startTray()
    {
        start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"},
              baseEnvironment(), "trayer.log");
    }

    // The application started as a person finds it after its setup: its
    // library window open, its icon in the tray when the case stops from
    // there. `extra` is added to its environment.
    void startQuorvaWithItsTray(const QProcessEnvironment& extra = {})
    {
        if (stopWay() == Stop::trayMenu)
            startTray();
        startQuorva(extra);
        ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 60000))
            << "no library window";
        if (stopWay() == Stop::trayMenu) {
            ASSERT_TRUE(waitFor([&] { auto box = trayBox(); return box && box->width >= 20; }, 60000))
                << "the tray holds no icon";
        }
    }

    // The recording shortcut; no models are on this computer, so the
    // application asks first, and the person records anyway. Then the record
    // picker: the window of the application in front (its card's name holds
    // `windowCard`), or the whole screen. `beforePick`, when given, runs
    // just before the card is clicked.
    void startRecording(Pick pick, const std::string& windowCard, const std::function<void()>& beforePick = {})
    {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
        const auto recordNow = waitForShowing(quorva("push button", "Record now"));
        ASSERT_TRUE(recordNow) << "the question about the missing models did not show";
        pause(400);
        screenshot("1-models-question");
        ASSERT_TRUE(clickAt(*recordNow));

        const auto card = pick == Pick::applicationWindow
                              ? waitForShowing(quorva("push button", "Record ", windowCard))
                              : waitForShowing(quorva("push button", "Record the entire screen"));
        ASSERT_TRUE(card) << "the record picker did not show its card";
        pause(600); // the pictures of the cards come in
        screenshot("2-record-picker");
        if (beforePick) {
            ASSERT_NO_FATAL_FAILURE(beforePick());
        }
        ASSERT_TRUE(clickAt(*card));
        ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 60000)) << "no recording started";
        ASSERT_TRUE(waitFor([&] { return !xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 60000))
            << "the library window stayed on screen while recording";
        pause(1000); // a person sees the recording has started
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
        ASSERT_TRUE(xdotool({"type", "--delay", QString::number(typingDelayMs()), text}));
    }

    // The stop: the recording shortcut, or the Stop item of the tray's menu
    // (its screenshot `menuShot`).
    void stopRecording(const std::string& menuShot)
    {
        if (stopWay() == Stop::shortcut) {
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
            ASSERT_TRUE(waitFor([&] { return (menu = popupBelow(*tray)).has_value(); }, 60000))
                << "the tray menu did not open";
            pause(400); // a person reads the menu
            screenshot(menuShot);
            const ScreenBox stopRow{menu->x + 8, menu->y + 4, std::min(menu->width - 16, 120), 16};
            ASSERT_TRUE(clickAt(stopRow));
        }
    }

    // The guide the stop ends in, once written (the library window comes
    // back with it; its screenshot `shot`). The one recording's folder goes to
    // `recording_`, its files and frames are copied beside the screenshots,
    // for a look afterwards.
    void waitForGuide(const std::string& shot, nlohmann::json* guide)
    {
        ASSERT_EQ(recordings().size(), 1u);
        recording_ = recordings().front();
        ASSERT_TRUE(waitFor([&] { return fs::exists(recording_ / "guide.json"); }, 180000)) << "no guide was written";
        const QString quorvaPid = QString::number(quorva_->processId());
        ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--pid", quorvaPid}); }, 60000))
            << "no window of the application came back with the guide";
        pause(1500);
        screenshot(shot);
        std::error_code ignored;
        for (const char* name : {"events.json", "guide.json", "pipeline-debug.json", "manifest.json", "fingerprints.bin"})
            fs::copy_file(recording_ / name, fs::path(shots_) / name, fs::copy_options::overwrite_existing, ignored);
        fs::remove_all(fs::path(shots_) / "frames", ignored);
        fs::copy(recording_ / "frames", fs::path(shots_) / "frames", fs::copy_options::recursive, ignored);
        *guide = nlohmann::json::parse(readText(recording_ / "guide.json"));
        writeStepPictures();
    }

    // Each step's picture as the editor shows it (crop, highlight, callout),
    // as "step-N.png" beside the screenshots, to be looked at.
    void writeStepPictures()
    {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(shots_, ignored))
            if (entry.path().filename().string().starts_with("step-"))
                fs::remove(entry.path(), ignored);
        const auto manifest = sharedJSONDecoder().read<RecordingManifest>(recording_ / "manifest.json");
        const auto steps = sharedJSONDecoder().read<Guide>(recording_ / "guide.json").steps;
        StepRenderCache cache;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto index = steps[i].frameIndex;
            if (index < 0 || index >= static_cast<std::int64_t>(manifest.frames.size()))
                continue;
            const auto file = manifest.frames[static_cast<std::size_t>(index)].resolvedIn(recording_);
            const auto picture = file ? renderStepPicture(steps[i], int(i) + 1, 1600, *file, cache) : std::nullopt;
            EXPECT_TRUE(picture && picture->save(QString::fromStdString(shots_ + "/step-" + std::to_string(i + 1) + ".png")))
                << "no picture of step " << i + 1;
        }
    }

    // Everything the application writes stays in its home: its data, settings,
    // cache and temporary files, and its log (standard error, debug messages
    // too), so all of it can be searched afterwards.
    // `more` is added to its environment.
    void startQuorvaInItsHome(const QProcessEnvironment& more = {})
    {
        QDir(home_.path()).mkpath("quorva/cache");
        QDir(home_.path()).mkpath("quorva/tmp");
        QProcessEnvironment extra = more;
        extra.insert("XDG_CACHE_HOME", home_.path() + "/quorva/cache");
        extra.insert("TMPDIR", home_.path() + "/quorva/tmp");
        extra.insert("QUORVA_LOG_DEBUG", "1");
        startQuorvaWithItsTray(extra);
    }

    // A window on the display, as a person has it: any value given to
    // --headless runs the browser without one. Chromium describes its pages
    // over the accessibility bus only with ACCESSIBILITY_ENABLED.
    void startChromium(const QString& url)
    {
        QDir(home_.path()).mkpath("chromium");
        QProcessEnvironment env = baseEnvironment();
        env.insert("HOME", home_.path() + "/chromium");
        env.insert("XDG_CONFIG_HOME", home_.path() + "/chromium/config");
        env.insert("ACCESSIBILITY_ENABLED", "1");
        start("chromium",
              {"--no-sandbox", "--test-type", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--force-renderer-accessibility", "--password-store=basic",
               "--user-data-dir=" + home_.path() + "/chromium/profile", "--window-position=0,40",
               "--window-size=900,700", url},
              env, "chromium.log");
    }

    // The id of a visible window whose title matches, once one shows (polled:
    // `xdotool search --sync` gives up when a window it looks at goes away, as
    // a browser's start-up windows do).
    static QString waitForTitle(const QString& pattern, int milliseconds)
    {
        QString found;
        waitFor([&] {
            QString ids;
            if (!xdotool({"search", "--onlyvisible", "--name", pattern}, &ids) || ids.trimmed().isEmpty())
                return false;
            found = ids.trimmed().split('\n').last();
            return true;
        }, milliseconds);
        return found;
    }

    // Where `piece` first occurs in `bytes`, with a little of what surrounds it.
    static std::optional<std::string> occurrence(const std::string& bytes, const std::string& piece)
    {
        const auto at = bytes.find(piece);
        if (at == std::string::npos)
            return std::nullopt;
        const auto from = at < 40 ? 0 : at - 40;
        std::string around = bytes.substr(from, 80 + piece.size());
        for (char& ch : around)
            if (static_cast<unsigned char>(ch) < 0x20)
                ch = '.';
        return "at byte " + std::to_string(at) + ": …" + around + "…";
    }

    // The secret, and every 3-character piece of it, is in no file the
    // application wrote (the recording's, its settings, data, cache and
    // temporary files: all of them under its home, see startQuorvaInItsHome)
    // and not in its log. The log is its standard error (its journal messages
    // are the same ones, and no journal runs on the test desktop).
    void expectSecretNowhere(const std::string& secret)
    {
        std::vector<std::string> searched;
        const auto expectNotIn = [&](const std::string& bytes, const std::string& where) {
            for (std::size_t n = 0; n + 3 <= secret.size(); ++n) {
                const auto found = occurrence(bytes, secret.substr(n, 3));
                EXPECT_FALSE(found) << "“" << secret.substr(n, 3) << "” of the secret is in " << where << " "
                                    << found.value_or("");
            }
        };
        std::error_code error;
        const fs::path folder = home_.path().toStdString() + "/quorva";
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (!it->is_regular_file())
                continue;
            searched.push_back(fs::relative(it->path(), home_.path().toStdString()).string());
            // A picture's compressed bytes hold any three characters by
            // chance (a frame of photographs is hundreds of kilobytes): in
            // pictures, only the whole secret is looked for.
            const auto extension = it->path().extension();
            if (extension == ".jpg" || extension == ".png") {
                const auto found = occurrence(readText(it->path()), secret);
                EXPECT_FALSE(found) << "the secret is in " << it->path().string() << " " << found.value_or("");
                continue;
            }
            expectNotIn(readText(it->path()), it->path().string());
        }
        const std::string log = readText(fs::path(home_.path().toStdString()) / "quorva.log");
        ASSERT_FALSE(log.empty()) << "the application logged nothing: its log is not where this test reads it";
        expectNotIn(log, "the log");
        const auto has = [&](const std::string& file) {
            return std::any_of(searched.begin(), searched.end(),
                               [&](const std::string& path) { return path.find(file) != std::string::npos; });
        };
        for (const char* file : {"events.json", "guide.json", "pipeline-debug.json", "manifest.json", "settings.json"})
            EXPECT_TRUE(has(file)) << file << " was not searched";
    }

    // The text of the key events of the recording that type text, in order.
    std::string typedInRecording() const
    {
        std::string typed;
        for (const auto& event : nlohmann::json::parse(readText(recording_ / "events.json")))
            if (event.value("kind", "") == "key" && event.contains("key") && event.at("key").value("kind", "") == "text")
                typed += event.at("key").value("text", "");
        return typed;
    }

    static std::size_t bulletsIn(const std::string& text)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find("•"); at != std::string::npos; at = text.find("•", at + 1))
            ++count;
        return count;
    }

    // The field of every step of `guide`, in order.
    static std::vector<std::string> stepsOf(const nlohmann::json& guide, const char* field)
    {
        std::vector<std::string> out;
        for (const auto& step : guide.at("steps"))
            out.push_back(step.value(field, ""));
        return out;
    }

    // The sign-in details on the frames the guide's steps show, read as
    // generation reads them (while recording, then only where a frame
    // differs from one read before) and by reading each frame whole: every
    // detail a whole read finds is covered by the incremental read's hides,
    // and the whole reads find at least `atLeast` on these real screens.
    void expectNoHideLostAgainstFullRead(std::size_t atLeast)
    {
        const HidesCompared compared = compareHidesWithFullRead(recording_);
        EXPECT_GE(compared.wholeBoxes(), atLeast) << "(the recording's files are in " << shots_ << ")";
        for (const auto& frame : compared.frames)
            for (const auto& lost : frame.lost)
                ADD_FAILURE() << "frame " << frame.frame << " lost the hide of a " << lost.reason << " at "
                              << lost.rect.x << ", " << lost.rect.y << " (" << lost.rect.width << " x "
                              << lost.rect.height << ")" << " (the recording's files are in " << shots_ << ")";
        std::printf("Hides on %zu frames: %zu by whole reads, %zu by the incremental read, %zu lost\n",
                    compared.frames.size(), compared.wholeBoxes(), compared.incrementalBoxes(),
                    compared.lostBoxes());
    }

    // What every guide of a recorded application keeps to: its steps are the
    // application's (`appName`, the name its desktop entry gives), none shows
    // this application, nor does the title; when the tray's menu stopped the
    // recording, the press on the tray icon that opened the menu reached the
    // recording (the click on the menu's item stopped it first) and made no step.
    void expectOnlyTheApplication(const nlohmann::json& guide, const std::string& appName)
    {
        for (const auto& step : guide.at("steps")) {
            const std::string all = step.dump();
            EXPECT_EQ(all.find("Quorva"), std::string::npos) << "a step shows this application: " << all;
            EXPECT_EQ(step.value("appName", ""), appName) << step.dump(2);
        }
        EXPECT_EQ(guide.value("title", "").find("Quorva"), std::string::npos) << guide.value("title", "");
        if (stopWay() == Stop::trayMenu) {
            EXPECT_EQ(trayPresses(), 1) << "the press on the tray icon was not recorded";
        }
    }

    // The presses of the right button on the tray in the recording.
    int trayPresses() const
    {
        const auto events = nlohmann::json::parse(readText(recording_ / "events.json"));
        const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        return int(std::count_if(events.begin(), events.end(), [&](const nlohmann::json& e) {
            return e.value("kind", "") == "down" && e.value("button", "") == "right"
                   && e.at("location").value("y", 1.0) * screenHeight < trayBottom_;
        }));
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

    // Where a window's own area lies on the screen.
    static std::optional<ScreenBox> geometry(const QString& window)
    {
        const auto area = windowArea(window);
        if (!area)
            return std::nullopt;
        return ScreenBox{area->x(), area->y(), area->width(), area->height()};
    }

    QTemporaryDir home_{QDir::tempPath() + "/road-XXXXXX"};
    std::string shots_;
    std::vector<QProcess*> processes_;
    std::vector<std::string> logs_; // of the programs started, in the home
    QProcess* quorva_ = nullptr;
    fs::path recording_; // the recording, once its guide is written
    int trayBottom_ = 0;
    int keyboardLock_ = -1;
};

} // namespace quorva::test
