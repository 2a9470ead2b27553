// Passwords typed while the real application records, as a person does it:
// the recording shortcut, the record picker, the typing, the stop; then every
// file the application wrote, its settings, data and cache, and its log
// searched for the password, and the ordinary typing around it found in the
// recording and its guide. A VTE terminal with a prompt that does not echo
// (`read -rs`) between ordinary commands, and a two-page sign-in in Chromium
// whose password field takes the focus only once the second page shows.

#include "LocalPageServer.h"
#include "RoadSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorva::test {
namespace {

class TerminalPromptRoad : public RoadSession {
protected:
    std::string caseName() const override { return "TerminalPrompt"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 90; }
    std::vector<const char*> programs() const override { return {"lxterminal", "bash"}; }

    // A line typed at the prompt, Enter, and a moment for the shell.
    void line(const QString& text)
    {
        type(text);
        ASSERT_TRUE(xdotool({"key", "Return"}));
        pause(700);
    }
};

TEST_F(TerminalPromptRoad, VteTerminalKeepsItsCommandsAndThePasswordNowhere)
{
    const std::string secret = "Kv#8!pQ&3";
    const QString proof = home_.path() + "/length";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    start("lxterminal", {"--no-remote", "--title=Silent prompt", "-e", "bash --norc --noprofile"}, baseEnvironment(),
          "lxterminal.log");
    const QString terminal = waitForTitle("^Silent prompt$", 60000);
    ASSERT_FALSE(terminal.isEmpty()) << "lxterminal showed no window";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", terminal}));
    pause(1500); // the shell's first prompt

    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Silent prompt"));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", terminal}));
    pause(500);
    ASSERT_NO_FATAL_FAILURE(line("echo before"));
    ASSERT_NO_FATAL_FAILURE(line("read -rs secret"));
    ASSERT_NO_FATAL_FAILURE(line(QString::fromStdString(secret)));
    ASSERT_NO_FATAL_FAILURE(line("echo ${#secret} > " + proof));
    ASSERT_NO_FATAL_FAILURE(line("echo after"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(proof); }, 60000)) << "the shell did not run the commands";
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

} // namespace
} // namespace quorva::test
