// Passwords typed into real programs while the tracker records: terminals
// with a prompt that does not echo (a VTE terminal over AT-SPI, and xterm,
// which offers no accessibility at all), a browser sign-in whose password
// field takes the focus only once its second page shows, and a keyboard held
// by another client. The password must be nowhere in what the recording
// keeps, and the ordinary typing around it must be kept where the recorder
// can know it.

#include "ThirdPartyDesktop.h"

#include "capture/InputTracker.h"
#include "generation/ActionCleanup.h"
#include "generation/PipelineDebugLog.h"
#include "model/IsoDate.h"
#include "platform/AtspiAccessibility.h"
#include "platform/X11Windows.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace quorva {
namespace {

using namespace desktoptest;

// What the recording keeps of these events: "events.json" as written, and
// the notes generation writes of them.
std::vector<std::string> keptTexts(const std::vector<TimelineEvent>& events)
{
    std::vector<std::string> texts{writeJsonText(JsonCoder<std::vector<TimelineEvent>>::encode(events))};
    PipelineDebugLog log;
    log.logInputs(events);
    if (!events.empty())
        cleanUpActions(events, ActionCleanupSettings::standard(), &log, events.back().time + 1);
    texts.push_back(log.encode(1, now()));
    for (const auto& title : stepTitles(events))
        texts.push_back(title);
    return texts;
}

std::string typedText(const std::vector<TimelineEvent>& events)
{
    std::string out;
    for (const auto& key : only(events, Kind::key))
        if (key.key->kind == KeyInfo::Kind::text)
            out += key.key->text;
    return out;
}

std::size_t bulletCount(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find("•"); at != std::string::npos; at = text.find("•", at + 1))
        ++count;
    return count;
}

class SilentPrompts : public ThirdPartyApps {
protected:
    // Types a line and presses Enter, as a person at a prompt.
    static void line(const QString& text, const QString& delay)
    {
        ASSERT_TRUE(xdotool({"type", "--delay", delay, text}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        pump(600);
    }

    // Records a shell session in the terminal window `windowId`: an ordinary
    // command, a password at `read -rs`, another ordinary command. Answers
    // the events; `proof` is the file the shell wrote the password's length to.
    std::vector<TimelineEvent> recordShell(const QString& windowId, const QString& proof, const std::string& secret,
                                           std::shared_ptr<AccessibilityService> accessibility)
    {
        std::vector<TimelineEvent> events;
        const QString delay = QString::number(GetParam().delayMs);
        EXPECT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
        pump(800);
        auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
        auto tracker = makeTracker(std::move(accessibility), windows);
        tracker->start();
        EXPECT_TRUE(primed(*tracker)) << "no input reached the tracker";
        pump(500);
        line("echo before", delay);
        line("read -rs secret", delay);
        line(QString::fromStdString(secret), delay);
        line("echo ${#secret} > " + proof, delay);
        line("echo after", delay);
        pump(500);
        events = tracker->stop();
        return events;
    }
};

TEST_P(SilentPrompts, VteTerminalKeepsItsCommandsAndHidesWhatItDidNotEcho)
{
    if (QStandardPaths::findExecutable("lxterminal").isEmpty())
        GTEST_SKIP() << "lxterminal is not installed";
    const std::string filter =
        std::string("Speeds/SilentPrompts.VteTerminalKeepsItsCommandsAndHidesWhatItDidNotEcho/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    start("lxterminal", {"--no-remote", "--title=Silent prompt", "-e", "bash --norc --noprofile"}, home.path());
    const QString windowId = waitForWindow({"--name", "^Silent prompt$"});
    ASSERT_FALSE(windowId.isEmpty()) << "lxterminal showed no window";
    pump(1500); // the shell's first prompt

    const std::string secret = "Zq7wX9vK";
    const auto events = recordShell(windowId, home.path() + "/length", secret,
                                    std::make_shared<AtspiAccessibility>(std::make_shared<X11Windows>(Desktop::shared().display())));
    QFile proof(home.path() + "/length");
    ASSERT_TRUE(waitFor([&] { return proof.exists(); }, 60000)) << "the shell did not run the commands";
    ASSERT_TRUE(proof.open(QIODevice::ReadOnly));
    EXPECT_EQ(proof.readAll().trimmed(), QByteArray::number(int(secret.size()))) << "the prompt did not get the password";

    const std::string typed = typedText(events);
    EXPECT_NE(typed.find("echo before"), std::string::npos) << typed;
    EXPECT_NE(typed.find("read -rs secret"), std::string::npos) << typed;
    EXPECT_NE(typed.find("echo after"), std::string::npos) << typed;
    EXPECT_GE(bulletCount(typed), secret.size()) << typed;
    for (std::size_t n = 0; n + 3 <= secret.size(); ++n)
        expectNowhere(secret.substr(n, 3), {typed});
    expectNowhere(secret, keptTexts(events));
}

// xterm tells nothing over the accessibility bus: nothing tells which of its
// keys were echoed, so every typed character is hidden, the password with them.
TEST_P(SilentPrompts, TerminalWithoutAccessibilityHidesEveryTypedKey)
{
    if (QStandardPaths::findExecutable("xterm").isEmpty())
        GTEST_SKIP() << "xterm is not installed";
    const std::string filter =
        std::string("Speeds/SilentPrompts.TerminalWithoutAccessibilityHidesEveryTypedKey/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    start("xterm", {"-T", "Silent prompt", "-e", "bash", "--norc", "--noprofile"}, home.path());
    const QString windowId = waitForWindow({"--name", "^Silent prompt$"});
    ASSERT_FALSE(windowId.isEmpty()) << "xterm showed no window";

    const std::string secret = "Zq7wX9vK";
    const auto events = recordShell(windowId, home.path() + "/length", secret,
                                    std::make_shared<AtspiAccessibility>(std::make_shared<X11Windows>(Desktop::shared().display())));
    QFile proof(home.path() + "/length");
    ASSERT_TRUE(waitFor([&] { return proof.exists(); }, 60000)) << "the shell did not run the commands";
    ASSERT_TRUE(proof.open(QIODevice::ReadOnly));
    EXPECT_EQ(proof.readAll().trimmed(), QByteArray::number(int(secret.size())));

    const std::string typed = typedText(events);
    EXPECT_EQ(typed.find_first_not_of("•"), std::string::npos) << typed;
    EXPECT_GE(bulletCount(typed), secret.size() + std::string("echo before").size());
    expectNowhere(secret, keptTexts(events));
}

// A two-page sign-in: Enter on the e-mail page, and the password field of
// the next page takes the focus only once that page shows.
TEST_P(SilentPrompts, PasswordFieldFocusedByTheNextPageIsNeverKeptInClear)
{
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    const std::string filter =
        std::string("Speeds/SilentPrompts.PasswordFieldFocusedByTheNextPageIsNeverKeptInClear/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession("");
    if (HasFatalFailure())
        return;
    QTemporaryDir home;
    QFile page(home.path() + "/signin.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(R"(<!doctype html><html><head><title>Sign in</title></head><body style="font-size:20px">
<div id="first"><p><label>Email <input id="email" type="email" style="width:300px" autofocus></label></p></div>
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
  if (e.key === 'Enter') document.title = 'Signed in ' + this.value.length;
});
</script></body></html>)");
    page.close();
    start("chromium", {"--no-sandbox", "--test-type", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       "--force-renderer-accessibility", "--password-store=basic", "--user-data-dir=" + home.path() + "/profile",
                       "--window-position=0,0", "--window-size=900,700", "file://" + home.path() + "/signin.html"},
          home.path());
    const QString windowId = waitForWindow({"--name", "^Sign in - Chromium$"});
    ASSERT_FALSE(windowId.isEmpty()) << "Chromium showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", windowId}));
    const auto email = waitForElement("Chromium", "entry", "Email");
    ASSERT_TRUE(email) << "Chromium did not show the page";
    pump(500);

    const QString delay = QString::number(GetParam().delayMs);
    const std::string secret = "Zq7wX9vK";
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto tracker = makeTracker(std::make_shared<AtspiAccessibility>(windows), windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + centre(*email) + QStringList{"click", "1"}));
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "ada@example.org"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The person types as soon as the second page shows.
    ASSERT_FALSE(waitForWindow({"--name", "^Password - Chromium$"}).isEmpty()) << "the second page did not show";
    ASSERT_TRUE(xdotool({"type", "--delay", delay, QString::fromStdString(secret)}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_FALSE(waitForWindow({"--name", "^Signed in 8 - Chromium$"}).isEmpty()) << "the password did not reach its field";
    pump(300);
    const auto events = tracker->stop();

    // The e-mail address stays as typed where its field was known in time
    // (a busy look-up thread may leave it hidden); the password never does.
    const std::string typed = typedText(events);
    const std::string address = "ada@example.org";
    std::size_t characters = 0;
    for (const auto& key : only(events, Kind::key))
        if (key.key->kind == KeyInfo::Kind::text)
            characters += bulletCount(key.key->text) + (key.key->text.find("•") == std::string::npos ? key.key->text.size() : 0);
    EXPECT_EQ(characters, address.size() + secret.size()) << typed;
    EXPECT_TRUE(typed.starts_with(address) || typed.find('@') == std::string::npos) << typed;
    EXPECT_GE(bulletCount(typed), secret.size()) << typed;
    for (std::size_t n = 0; n + 3 <= secret.size(); ++n)
        expectNowhere(secret.substr(n, 3), {typed});
    expectNowhere(secret, keptTexts(events));
}

// Another client takes the keyboard while the person types into a field:
// what went to it is hidden, the typing before and after is kept.
TEST_P(SilentPrompts, KeysTakenByAnotherClientsGrabAreHidden)
{
    const std::string filter = std::string("Speeds/SilentPrompts.KeysTakenByAnotherClientsGrabAreHidden/") + GetParam().name;
    if (!insideSession(filter.c_str()))
        return;
    startSession();
    if (HasFatalFailure())
        return;
    const QString delay = QString::number(GetParam().delayMs);
    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto tracker = makeTracker(std::make_shared<AtspiAccessibility>(windows), windows);
    tracker->start();
    ASSERT_TRUE(primed(*tracker)) << "no input reached the tracker";
    pump(500);
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 95) + QStringList{"click", "1"})); // Full name
    pump(800);
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "ab"}));
    pump(500);

    // A window of another client (a password prompt, a screen locker) grabs the keyboard.
    xcb_connection_t* c = connectDisplay();
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t prompt = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, prompt, screen->root, 600, 400, 200, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(c, prompt);
    xcb_flush(c);
    pump(300);
    auto* grab = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, prompt, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "Zq7w"}));
    pump(300);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_destroy_window(c, prompt);
    xcb_flush(c);
    xcb_disconnect(c);
    pump(800);
    ASSERT_TRUE(xdotool({"type", "--delay", delay, "cd"}));
    pump(800);
    const auto events = tracker->stop();

    const std::string typed = typedText(events);
    EXPECT_EQ(typed, "ab••••cd");
    expectNowhere("Zq7w", keptTexts(events));
}

INSTANTIATE_TEST_SUITE_P(Speeds, SilentPrompts, ::testing::Values(kSpeeds[0]),
                         [](const ::testing::TestParamInfo<TypingSpeed>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
