// Passwords typed while the real application records, as a person does it:
// the recording shortcut, the record picker, the typing, the stop; then every
// file the application wrote, its settings, data and cache, and its log
// searched for the password, and the ordinary typing around it found in the
// recording and its guide. A VTE terminal and xterm (which tells nothing over
// the accessibility bus: its keys are checked against the recorded screen)
// with a prompt that does not echo (`read -rs`)
// between ordinary commands, a two-page sign-in in Chromium whose password
// field takes the focus only once the second page shows, a passphrase typed
// while another client holds the keyboard, and a recording whose
// accessibility bus stops answering.

#include "support/LocalPageServer.h"
#include "RoadSession.h"
#include "ScreenText.h"
#include "TerminalRoad.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include <csignal>

namespace quorva::test {
namespace {

TEST_F(TerminalPromptRoad, VteTerminalKeepsItsCommandsAndThePasswordNowhere)
{
    const std::string secret = "Kv#8!pQ&3";
    const QString proof = home_.path() + "/length";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    const QString terminal =
        openTerminal("lxterminal", {"--no-remote", "--title=Silent prompt", "-e", "bash --norc --noprofile"});
    ASSERT_FALSE(terminal.isEmpty()) << failure_.toStdString();

    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Silent prompt"));
    ASSERT_NO_FATAL_FAILURE(bringForward(terminal));
    ASSERT_NO_FATAL_FAILURE(line("echo before"));
    ASSERT_NO_FATAL_FAILURE(line("read -rs secret"));
    ASSERT_NO_FATAL_FAILURE(line(QString::fromStdString(secret)));
    ASSERT_NO_FATAL_FAILURE(line("echo ${#secret} > " + proof));
    ASSERT_NO_FATAL_FAILURE(line("echo after"));
    ASSERT_TRUE(commandsRan(proof)) << "the shell did not run the commands";
    pause(500);
    screenshot("3-commands-typed");
    ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));

    QFile length(proof);
    ASSERT_TRUE(length.open(QIODevice::ReadOnly));
    EXPECT_EQ(length.readAll().trimmed(), QByteArray::number(int(secret.size()))) << "the prompt did not get the password";

    // The commands the terminal showed are kept as typed, in the recording
    // and in its guide; the password it never showed is bullets.
    const std::string typed = typedInRecording();
    for (const char* command : {"echo before", "read -rs secret", "echo after"})
        EXPECT_NE(typed.find(command), std::string::npos) << command << " is not in " << typed;
    EXPECT_GE(bulletsIn(typed), secret.size()) << typed;
    const auto titles = stepsOf(guide, "title");
    for (const char* title : {"Type “echo before” in the “Terminal” field and press Enter",
                              "Type “read -rs secret” in the “Terminal” field and press Enter",
                              "Type your password and press Enter",
                              "Type “echo after” in the “Terminal” field and press Enter"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end())
            << "no step “" << title << "”: " << guide.dump(2);
    expectSecretNowhere(secret);
}

constexpr const char* kTwoPageSignIn = R"(<!doctype html><html><head><title>Sign in</title></head>
<body style="font-size:20px">
<div id="first"><p><label>Email <input id="email" type="email" style="width:300px"></label></p></div>
<div id="second" hidden><p><label>Password <input id="password" type="password" style="width:300px"></label></p></div>
<script>
document.getElementById('email').addEventListener('keydown', function (e) {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  setTimeout(function () {
    document.getElementById('first').hidden = true;
    document.getElementById('second').hidden = false;
    document.getElementById('password').focus();
    document.title = 'Password';
  }, 400);
});
document.getElementById('password').addEventListener('keydown', function (e) {
  if (e.key === 'Enter') { e.preventDefault(); document.title = 'Signed in ' + this.value.length; }
});
</script></body></html>)";

class TwoPageSignInRoad : public RoadSession {
protected:
    std::string caseName() const override { return "TwoPageSignIn"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 120; }
    std::vector<const char*> programs() const override { return {"chromium"}; }
};

TEST_F(TwoPageSignInRoad, PasswordFocusedByTheNextPageIsNowhere)
{
    const std::string secret = "Kv#8!pQ&3";
    const std::string address = "ada@example.org";
    LocalPageServer server(kTwoPageSignIn);
    ASSERT_GT(server.port(), 0) << "the page could not be served on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    startChromium(QString("http://127.0.0.1:%1/").arg(server.port()));
    const QString browser = waitForTitle("^Sign in - Chromium$", 90000);
    ASSERT_FALSE(browser.isEmpty()) << "Chromium showed no window with the page";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", browser}));
    ASSERT_TRUE(waitForShowing({"Chromium", "entry", "Email", ""}, 60000)) << "Chromium did not show the page";
    pause(500);

    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Sign in"));
    const auto email = waitForShowing({"Chromium", "entry", "Email", ""});
    ASSERT_TRUE(email) << "the e-mail field is not showing";
    ASSERT_TRUE(clickAt(*email, "1", 110));
    pause(300);
    type(QString::fromStdString(address));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The person types as soon as the second page shows.
    ASSERT_FALSE(waitForTitle("^Password - Chromium$", 60000).isEmpty()) << "the second page did not show";
    type(QString::fromStdString(secret));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_FALSE(waitForTitle(QString("^Signed in %1 - Chromium$").arg(secret.size()), 60000).isEmpty())
        << "the password did not reach its field";
    pause(700);
    screenshot("3-signed-in");
    ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));

    // Every character typed is in the recording, the e-mail address as
    // typed (its field was clicked first), the password's only as bullets;
    // generation masks the address in the guide (sign-in details are hidden
    // by default).
    std::string bullets;
    for (std::size_t n = 0; n < secret.size(); ++n)
        bullets += "•";
    EXPECT_EQ(typedInRecording(), address + bullets);
    EXPECT_EQ(stepsOf(guide, "title"), (std::vector<std::string>{"Type your email address and press Enter",
                                                                 "Type your password and press Enter"}))
        << "(the recording's files are in " << shots_ << ")";
    expectSecretNowhere(secret);
}

// xterm tells nothing over the accessibility bus: nothing tells the recorder
// where its keys went nor what it echoed. Each run of keys typed into it is
// kept only where the recorded screen showed it: the commands are kept, the
// password typed at the prompt that does not echo is bullets.
class XtermPromptRoad : public TerminalPromptRoad {
protected:
    std::string caseName() const override { return "XtermPrompt"; }
    std::vector<const char*> programs() const override { return {"xterm", "bash"}; }
};

TEST_F(XtermPromptRoad, CommandsTheScreenShowedAreKeptAndThePasswordNowhere)
{
    const std::string secret = "Kv#8!pQ&3";
    const QString proof = home_.path() + "/length";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    const QString terminal = openTerminal("xterm", {"-T", "Silent prompt", "-e", "bash", "--norc", "--noprofile"});
    ASSERT_FALSE(terminal.isEmpty()) << failure_.toStdString();

    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Silent prompt"));
    ASSERT_NO_FATAL_FAILURE(bringForward(terminal));
    const std::vector<QString> lines{"echo before", "read -rs secret", QString::fromStdString(secret),
                                     "echo ${#secret} > " + proof, "echo after"};
    for (const QString& text : lines)
        ASSERT_NO_FATAL_FAILURE(line(text));
    ASSERT_TRUE(commandsRan(proof)) << "the shell did not run the commands";
    screenshot("3-commands-typed");
    ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));

    QFile length(proof);
    ASSERT_TRUE(length.open(QIODevice::ReadOnly));
    EXPECT_EQ(length.readAll().trimmed(), QByteArray::number(int(secret.size()))) << "the prompt did not get the password";

    // The commands xterm showed are kept as typed, in the recording and in
    // its guide; the password it never showed is bullets.
    const std::string typed = typedInRecording();
    for (const char* command : {"echo before", "read -rs secret", "echo after"})
        EXPECT_NE(typed.find(command), std::string::npos) << command << " is not in " << typed;
    EXPECT_GE(bulletsIn(typed), secret.size()) << typed;
    const auto titles = stepsOf(guide, "title");
    for (const char* command : {"echo before", "read -rs secret", "echo after"})
        EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                                [&](const std::string& title) { return title.find(command) != std::string::npos; }))
            << "no step types “" << command << "”: " << guide.dump(2);
    expectSecretNowhere(secret);
}

// The accessibility bus switched off before the application starts: the
// application is given the address of a bus that is not there, so nothing
// in it reaches one, and nothing it shows is described on a bus. The person
// finds what to press by its text on the screen, records the entire screen
// and types into xterm: the commands the screen showed are kept, the
// password typed at the prompt that does not echo is nowhere.
class SwitchedOffBusRoad : public TerminalPromptRoad {
protected:
    std::string caseName() const override { return "SwitchedOffBus"; }
    std::vector<const char*> programs() const override { return {"xterm", "bash"}; }

    // A click on `text` once the screen shows it.
    void clickText(const std::string& text)
    {
        std::optional<ScreenBox> box;
        ASSERT_TRUE(waitFor([&] { return (box = textOnScreen(text)).has_value(); }, 60000))
            << "the screen never showed “" << text << "”";
        ASSERT_TRUE(clickAt(*box, "1", 110));
    }

    // The recording shortcut, "Record now" in the question about the
    // missing models, and the entire screen's card in the record picker.
    void startRecordingBySight()
    {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
        ASSERT_NO_FATAL_FAILURE(clickText("Record now"));
        std::optional<ScreenBox> card;
        ASSERT_TRUE(waitFor([&] { return (card = textOnScreen("Every app and window")).has_value(); }, 60000))
            << "the record picker did not show the entire screen's card";
        screenshot("2-record-picker");
        ASSERT_TRUE(clickAt(*card, "1", 110));
        ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 60000)) << "no recording started";
        ASSERT_TRUE(waitFor([&] { return !xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 60000))
            << "the library window stayed on screen while recording";
        pause(1000); // a person sees the recording has started
    }
};

TEST_F(SwitchedOffBusRoad, CommandsTheScreenShowedAreKeptAndThePasswordNowhere)
{
    const std::string secret = "Kv#8!pQ&3";
    const QString proof = home_.path() + "/length";
    QProcessEnvironment off;
    off.insert("AT_SPI_BUS_ADDRESS", "unix:path=" + home_.path() + "/no-accessibility-bus");
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome(off));
    const QString terminal = openTerminal("xterm", {"-T", "Silent prompt", "-e", "bash", "--norc", "--noprofile"});
    ASSERT_FALSE(terminal.isEmpty()) << failure_.toStdString();

    ASSERT_NO_FATAL_FAILURE(startRecordingBySight());
    ASSERT_NO_FATAL_FAILURE(bringForward(terminal));
    const std::vector<QString> lines{"echo before", "read -rs secret", QString::fromStdString(secret),
                                     "echo ${#secret} > " + proof, "echo after"};
    for (const QString& text : lines)
        ASSERT_NO_FATAL_FAILURE(line(text));
    ASSERT_TRUE(commandsRan(proof)) << "the shell did not run the commands";
    screenshot("3-commands-typed");
    ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));

    QFile length(proof);
    ASSERT_TRUE(length.open(QIODevice::ReadOnly));
    EXPECT_EQ(length.readAll().trimmed(), QByteArray::number(int(secret.size()))) << "the prompt did not get the password";
    const auto manifest = nlohmann::json::parse(readText(recording_ / "manifest.json"));
    EXPECT_EQ(manifest.at("capabilities").value("accessibility", true), false) << "the application reached a bus";

    const std::string typed = typedInRecording();
    for (const char* command : {"echo before", "read -rs secret", "echo after"})
        EXPECT_NE(typed.find(command), std::string::npos) << command << " is not in " << typed;
    EXPECT_GE(bulletsIn(typed), secret.size()) << typed;
    expectSecretNowhere(secret);
}

// Another client holding the keyboard, as a passphrase prompt or a screen
// locker does: a small window on a connection of its own grabs the keyboard
// and counts the key presses it is given.
class KeyboardHolder {
public:
    KeyboardHolder() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~KeyboardHolder()
    {
        release();
        xcb_disconnect(connection_);
    }
    KeyboardHolder(const KeyboardHolder&) = delete;
    KeyboardHolder& operator=(const KeyboardHolder&) = delete;

    // Shows its window and takes the keyboard (tried until the window can be
    // grabbed on, as the server refuses a grab on a window not yet viewable).
    bool grab()
    {
        if (xcb_connection_has_error(connection_))
            return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 700, 400, 320, 90, 2,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
        return waitFor([&] {
            auto* reply = xcb_grab_keyboard_reply(
                connection_,
                xcb_grab_keyboard(connection_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            const bool held = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
            std::free(reply);
            return held;
        }, 60000);
    }

    int keysGiven()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                ++keys_;
            std::free(event);
        }
        return keys_;
    }

    void release()
    {
        if (!window_)
            return;
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        window_ = 0;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    int keys_ = 0;
};

class KeyboardGrabRoad : public TerminalPromptRoad {
protected:
    std::string caseName() const override { return "KeyboardGrab"; }
};

TEST_F(KeyboardGrabRoad, KeysTheHolderWasGivenAreNowhereAndTheCommandsAroundThemKept)
{
    const std::string secret = "Kv#8!pQ&3";
    const QString proof = home_.path() + "/after";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    const QString terminal =
        openTerminal("lxterminal", {"--no-remote", "--title=Silent prompt", "-e", "bash --norc --noprofile"});
    ASSERT_FALSE(terminal.isEmpty()) << failure_.toStdString();

    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Silent prompt"));
    ASSERT_NO_FATAL_FAILURE(bringForward(terminal));
    ASSERT_NO_FATAL_FAILURE(line("echo before"));
    {
        KeyboardHolder holder;
        ASSERT_TRUE(holder.grab()) << "the other client could not take the keyboard";
        screenshot("3-keyboard-held");
        type(QString::fromStdString(secret));
        ASSERT_TRUE(waitFor([&] { return holder.keysGiven() >= int(secret.size()); }, 60000))
            << "the keys did not go to the client holding the keyboard (" << holder.keysGiven() << " did)";
    }
    // The terminal has the keyboard back.
    ASSERT_NO_FATAL_FAILURE(line("echo after > " + proof));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(proof); }, 60000)) << "the terminal did not get the keyboard back";
    screenshot("4-commands-typed");
    ASSERT_NO_FATAL_FAILURE(stopRecording("5-no-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("6-guide", &guide));

    const std::string typed = typedInRecording();
    for (const std::string& command : std::vector<std::string>{"echo before", "echo after > " + proof.toStdString()})
        EXPECT_NE(typed.find(command), std::string::npos) << command << " is not in " << typed;
    EXPECT_GE(bulletsIn(typed), secret.size()) << typed;
    expectSecretNowhere(secret);
}

// The desktop's accessibility bus stopped (its daemon gets SIGSTOP) and
// resumed when this goes, whatever the test's outcome.
class StoppedAccessibilityBus {
public:
    ~StoppedAccessibilityBus() { resume(); }

    bool stop()
    {
        daemon_ = busDaemon();
        stopped_ = daemon_ > 0 && ::kill(daemon_, SIGSTOP) == 0;
        return stopped_;
    }

    void resume()
    {
        if (stopped_)
            ::kill(daemon_, SIGCONT);
        stopped_ = false;
    }

private:
    // The bus's daemon: the child of the launcher that owns the bus's name on the session bus.
    static pid_t busDaemon()
    {
        QString reply;
        QProcess ask;
        ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.a11y.Bus"});
        if (!ask.waitForFinished(60000) || ask.exitCode() != 0)
            return 0;
        const QStringList words = QString::fromUtf8(ask.readAllStandardOutput()).simplified().split(' ');
        const QString launcher = words.isEmpty() ? QString() : words.last();
        if (launcher.toInt() <= 0)
            return 0;
        const std::string children = readText("/proc/" + launcher.toStdString() + "/task/" + launcher.toStdString() + "/children");
        for (const QString& child : QString::fromStdString(children).split(' ', Qt::SkipEmptyParts))
            if (QString::fromStdString(readText("/proc/" + child.toStdString() + "/comm")).trimmed() == "dbus-daemon")
                return pid_t(child.toInt());
        return 0;
    }

    pid_t daemon_ = 0;
    bool stopped_ = false;
};

// When the bus stops answering: just before the record picker's card is
// clicked (the recording starts without it), or in the middle of the recording.
struct BusStop {
    const char* name;
    bool beforeTheStart;
};
void PrintTo(const BusStop& stop, std::ostream* out) { *out << stop.name; }

// The terminal is xterm: a program that talks to the accessibility bus
// (a VTE terminal) waits on the stopped bus itself, and its shell would not
// get the keys.
class StoppedBusRoad : public TerminalPromptRoad, public ::testing::WithParamInterface<BusStop> {
protected:
    std::string caseName() const override { return std::string("StoppedBus-") + GetParam().name; }
    std::vector<const char*> programs() const override { return {"xterm", "bash"}; }
};

// The bus stops answering before or during a recording: neither the start
// nor the stop waits on it, the recording keeps its frames and events and is
// listed the next time the application starts, finished rather than
// recovered, and the password typed meanwhile is nowhere.
TEST_P(StoppedBusRoad, TheStopDoesNotWaitOnItAndThePasswordIsNowhere)
{
    const std::string secret = "Kv#8!pQ&3";
    const QString proof = home_.path() + "/length";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    const QString terminal = openTerminal("xterm", {"-T", "Silent prompt", "-e", "bash", "--norc", "--noprofile"});
    ASSERT_FALSE(terminal.isEmpty()) << failure_.toStdString();

    StoppedAccessibilityBus bus;
    const std::function<void()> stopTheBus = [&] {
        ASSERT_TRUE(bus.stop()) << "the accessibility bus's daemon was not found";
    };
    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Silent prompt",
                                           GetParam().beforeTheStart ? stopTheBus : std::function<void()>()));
    ASSERT_NO_FATAL_FAILURE(bringForward(terminal));
    ASSERT_NO_FATAL_FAILURE(line("echo before"));
    if (!GetParam().beforeTheStart) {
        ASSERT_NO_FATAL_FAILURE(stopTheBus());
    }
    ASSERT_NO_FATAL_FAILURE(line("read -rs secret"));
    ASSERT_NO_FATAL_FAILURE(line(QString::fromStdString(secret)));
    ASSERT_NO_FATAL_FAILURE(line("echo ${#secret} > " + proof));
    ASSERT_TRUE(commandsRan(proof)) << "the shell did not run the commands";
    screenshot("3-commands-typed");
    ASSERT_EQ(recordings().size(), 1u);
    const fs::path folder = recordings().front();
    ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
    // One bus call without a deadline would hold the stop 25 s or more.
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "manifest.json"); }, 20000))
        << "the stop waited on the stopped bus";
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));
    bus.resume();

    QFile length(proof);
    ASSERT_TRUE(length.open(QIODevice::ReadOnly));
    EXPECT_EQ(length.readAll().trimmed(), QByteArray::number(int(secret.size()))) << "the prompt did not get the password";
    const auto manifest = nlohmann::json::parse(readText(folder / "manifest.json"));
    EXPECT_FALSE(manifest.value("frames", nlohmann::json::array()).empty()) << "the recording kept no frame";
    const std::string typed = typedInRecording();
    EXPECT_GE(bulletsIn(typed), secret.size()) << typed;
    expectSecretNowhere(secret);

    // Started again, the application lists the recording as its stop left it.
    quorva_->terminate();
    ASSERT_TRUE(quorva_->waitForFinished(60000));
    const fs::path status = fs::path(home_.path().toStdString()) / "status.json";
    QProcessEnvironment extra;
    extra.insert("QUORVA_STATUS_FILE", QString::fromStdString(status.string()));
    startQuorva(extra);
    ASSERT_TRUE(waitFor([&] { return fs::exists(status); }, 60000)) << "the restarted application wrote no status";
    const auto state = nlohmann::json::parse(readText(status));
    EXPECT_EQ(state["sessions"], 1) << state.dump();
    EXPECT_NE(state["sessionTitles"], nlohmann::json::array({"Recovered recording"}))
        << "the stop did not finish the recording: " << state.dump();
}

INSTANTIATE_TEST_SUITE_P(When, StoppedBusRoad,
                         ::testing::Values(BusStop{"BeforeTheStart", true}, BusStop{"DuringTheRecording", false}),
                         [](const ::testing::TestParamInfo<BusStop>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
