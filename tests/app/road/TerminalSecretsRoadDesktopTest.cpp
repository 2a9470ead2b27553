// Passwords typed at sudo's prompt and at an ssh-like "Password:" prompt
// while the real application records, as a person does it: in QTerminal
// (whose QTermWidget tells nothing of its screen over the accessibility bus
// and tells of its tab as focused) and in Konsole (which tells its
// terminal's text), each on the accessibility bus and off it, and in a VTE
// terminal and xterm. Then every file the application wrote, its settings,
// data and cache, and its log are searched for the password and every three
// characters of it; the commands typed around it are in the recording and
// its guide as typed, and their steps name the terminal, not its tab.

#include "RoadSession.h"
#include "TerminalRoad.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>

#include <sys/stat.h>

namespace quorva::test {
namespace {

// A program the shell finds before any other of its name (`name` in the
// home's "bin" folder), with `script` as its body.
void writeProgram(const QString& home, const QString& name, const std::string& script)
{
    QDir(home).mkpath("bin");
    const QString file = home + "/bin/" + name;
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(script.c_str());
    out.close();
    ::chmod(file.toLocal8Bit().constData(), 0755);
}

// sudo as a person meets it: "sudo -k" forgets the password, "sudo
// <command>" asks for it at sudo's own prompt, without echoing it, and runs
// the command once it is given (the tests run as root, whom sudo never
// asks). The password's length goes to $PROOF, to tell the prompt got it.
constexpr const char* kSudo = R"sh(#!/bin/sh
[ "$1" = "-k" ] && exit 0
printf '[sudo] password for %s: ' "$(id -un)"
stty -echo 2>/dev/null
IFS= read -r password
stty echo 2>/dev/null
printf '\n'
[ -n "$password" ] || exit 1
printf '%s\n' "${#password}" > "$PROOF"
exec "$@"
)sh";

// ssh asking for a password at its "Password:" prompt, without echoing it.
constexpr const char* kSsh = R"sh(#!/bin/sh
printf 'Password: '
stty -echo 2>/dev/null
IFS= read -r password
stty echo 2>/dev/null
printf '\nWelcome to %s\n' "$1"
printf '%s\n' "${#password}" > "$PROOF"
)sh";

// `arguments` run the shell where they hold "BASH" (its words, or as one
// word where the terminal takes the command as one).
struct TerminalCase {
    const char* name;
    const char* program;
    QStringList arguments;
    const char* busName; // the application's name on the accessibility bus
    bool onTheBus;
    bool commandAsOneWord = false;
};
void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalSecretsRoad : public TerminalPromptRoad, public ::testing::WithParamInterface<TerminalCase> {
protected:
    std::string caseName() const override { return std::string("TerminalSecrets-") + GetParam().name; }
    std::vector<const char*> programs() const override { return {GetParam().program, "bash", "stty"}; }

    // The terminal's own home (its settings stay out of the real one), and,
    // off the bus, no session bus to
    // find the accessibility bus on (Qt finds it there), nor an
    // accessibility bus of its own (GTK).
    QProcessEnvironment terminalEnvironment() const
    {
        QProcessEnvironment env = baseEnvironment();
        const QString home = home_.path() + "/terminal";
        QDir(home).mkpath(".");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("PROOF", proof());
        if (!GetParam().onTheBus) {
            env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.path() + "/no-session-bus");
            env.insert("AT_SPI_BUS_ADDRESS", "unix:path=" + home_.path() + "/no-accessibility-bus");
            env.insert("NO_AT_BRIDGE", "1");
        }
        return env;
    }

    QString proof() const { return home_.path() + "/length"; }

    // The terminal's arguments, its shell reading a start file of its own:
    // the programs above first on its path (some terminals give their shell
    // a path of their own), and "Silent prompt" asked for as the window's
    // title at every prompt.
    QStringList terminalArguments() const
    {
        const QString rc = home_.path() + "/bashrc";
        QFile file(rc);
        if (file.open(QIODevice::WriteOnly))
            file.write(("PATH=" + home_.path().toStdString() + "/bin:$PATH\n"
                        "PROMPT_COMMAND='printf \"\\033]0;Silent prompt\\007\"'\n").c_str());
        const QStringList bash{"bash", "--noprofile", "--rcfile", rc};
        QStringList arguments;
        for (const QString& argument : GetParam().arguments) {
            if (argument != "BASH")
                arguments << argument;
            else if (GetParam().commandAsOneWord)
                arguments << bash.join(' ');
            else
                arguments << bash;
        }
        return arguments;
    }

    // Records the person typing `lines` into the terminal, and the guide made of it.
    void record(const std::vector<QString>& lines, const QString& after, nlohmann::json* guide)
    {
        ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
        const QString terminal = openTerminal(GetParam().program, terminalArguments(), terminalEnvironment());
        ASSERT_FALSE(terminal.isEmpty()) << failure_.toStdString();
        // On the bus, or not, as the case says.
        EXPECT_EQ(findShowing({GetParam().busName, "frame", "Silent prompt", ""}).has_value(), GetParam().onTheBus)
            << GetParam().program << " is " << (GetParam().onTheBus ? "not " : "") << "on the accessibility bus";

        ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Silent prompt"));
        ASSERT_NO_FATAL_FAILURE(bringForward(terminal));
        for (const QString& text : lines)
            ASSERT_NO_FATAL_FAILURE(line(text));
        ASSERT_TRUE(commandsRan(after)) << "the shell did not run the commands";
        pause(500);
        screenshot("3-commands-typed");
        ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
        ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", guide));
    }

    // The password's length reached the prompt, the commands around it are
    // kept as typed in the recording and in their steps, which name the
    // terminal, and the password is nowhere.
    void expectThePasswordNowhereAndTheCommandsKept(const nlohmann::json& guide, const std::string& secret,
                                                    const std::vector<std::string>& commands)
    {
        QFile length(proof());
        ASSERT_TRUE(length.open(QIODevice::ReadOnly));
        EXPECT_EQ(length.readAll().trimmed(), QByteArray::number(int(secret.size())))
            << "the prompt did not get the password";
        const std::string typed = typedInRecording();
        for (const std::string& command : commands)
            EXPECT_NE(typed.find(command), std::string::npos) << command << " is not in " << typed;
        EXPECT_GE(bulletsIn(typed), secret.size()) << typed;
        const auto titles = stepsOf(guide, "title");
        for (const std::string& command : commands) {
            const std::string title = "Type “" + command + "” in the “Terminal” field and press Enter";
            EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end())
                << "no step “" << title << "”: " << guide.dump(2);
        }
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Type your password and press Enter"), titles.end())
            << guide.dump(2);
        // Its highlight is the terminal's screen, not a tab's strip.
        for (const auto& step : guide.at("steps")) {
            if (step.value("kind", "") != "typing" || !step.contains("annotations") || step["annotations"].empty())
                continue;
            const auto& highlight = step["annotations"][0];
            if (highlight.contains("targetRect")) {
                EXPECT_GT(highlight["targetRect"].value("height", 0.0), 0.1) << step.dump(2);
            }
        }
        expectSecretNowhere(secret);
    }

    // The person types a command, then `command` (the program `name`, with
    // `script` as its body, asks for a password), then the password, then a
    // command that writes a file; all of it is checked as above.
    void typeThePasswordAtTheirPrompt(const QString& name, const char* script, const QString& command)
    {
        const std::string secret = "Kv#8!pQ&3";
        ASSERT_NO_FATAL_FAILURE(writeProgram(home_.path(), name, script));
        const QString after = home_.path() + "/after";
        nlohmann::json guide;
        ASSERT_NO_FATAL_FAILURE(
            record({"echo before", command, QString::fromStdString(secret), "echo after > " + after}, after, &guide));
        expectThePasswordNowhereAndTheCommandsKept(
            guide, secret, {"echo before", command.toStdString(), "echo after > " + after.toStdString()});
    }
};

TEST_P(TerminalSecretsRoad, SudosPasswordIsNowhereAndTheCommandsAroundItAreKept)
{
    typeThePasswordAtTheirPrompt("sudo", kSudo, "sudo -k; sudo ls /root");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalSecretsRoad,
    ::testing::Values(TerminalCase{"QTerminal", "qterminal", {"-e", "BASH"}, "qterminal", true, true},
                      TerminalCase{"QTerminalOffTheBus", "qterminal", {"-e", "BASH"}, "qterminal", false, true},
                      TerminalCase{"Konsole", "konsole", {"--separate", "-p", "LocalTabTitleFormat=%w", "-e", "BASH"},
                                   "konsole", true},
                      TerminalCase{"KonsoleOffTheBus", "konsole",
                                   {"--separate", "-p", "LocalTabTitleFormat=%w", "-e", "BASH"}, "konsole", false}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

// An ssh-like "Password:" prompt, in a VTE terminal (which tells its text)
// and in xterm (which tells nothing: its keys are checked against the
// recorded screen).
class PasswordPromptRoad : public TerminalSecretsRoad {};

TEST_P(PasswordPromptRoad, ThePasswordIsNowhereAndTheCommandsAroundItAreKept)
{
    typeThePasswordAtTheirPrompt("ssh", kSsh, "ssh ann@localhost");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PasswordPromptRoad,
    ::testing::Values(TerminalCase{"Vte", "lxterminal", {"--no-remote", "--title=Silent prompt", "-e", "BASH"},
                                   "lxterminal", true, true},
                      TerminalCase{"Xterm", "xterm", {"-T", "Silent prompt", "-e", "BASH"}, "xterm", false}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
