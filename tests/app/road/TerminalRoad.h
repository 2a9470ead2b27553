// What the whole-road tests of terminals share: a terminal titled "Silent
// prompt" opened and brought forward, lines typed at its prompt as a person
// types them, and the check that the shell ran them.
#pragma once

#include "RoadSession.h"

namespace quorva::test {

class TerminalPromptRoad : public RoadSession {
protected:
    // The window of the terminal `process` once it shows, titled "Silent
    // prompt" in either of its titles (KDE's programs name their windows
    // "Silent prompt — Konsole" and may leave the older title empty, which
    // is the one xdotool searches).
    static QString waitForWindowOf(const QProcess& process, int milliseconds)
    {
        QString found;
        waitFor([&] {
            QString ids;
            if (!xdotool({"search", "--onlyvisible", "--pid", QString::number(process.processId())}, &ids))
                return false;
            for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
                QProcess xprop;
                xprop.start("xprop", {"-id", id, "WM_NAME", "_NET_WM_NAME"});
                xprop.waitForFinished(10000);
                if (QString::fromUtf8(xprop.readAllStandardOutput()).contains("\"Silent prompt")) {
                    found = id;
                    return true;
                }
            }
            return false;
        }, milliseconds);
        return found;
    }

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

    // A terminal titled "Silent prompt" running `program` (with `environment`,
    // else the desktop's), in front, once its shell answers: a command typed
    // before the recording starts has run.
    // Empty when it showed no window or its shell never answered; `failure`
    // then says which.
    QString openTerminal(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment = {})
    {
        const QProcessEnvironment env = environment.isEmpty() ? baseEnvironment() : environment;
        // A busy machine may map the window before the terminal takes keys
        // (or before its shell reads them): the command is typed again until
        // it has run. It only touches a file, so running it twice is harmless.
        // On a loaded machine a terminal has also shown the keys it was given
        // (the line discipline echoes them) with no shell ever starting
        // behind them: after three tries the terminal is started afresh.
        const QString ready = home_.path() + "/ready";
        for (int launch = 0; launch < 3; ++launch) {
            QProcess* terminal = start(program, arguments, env, program + ".log");
            const QString window = waitForWindowOf(*terminal, 60000);
            if (window.isEmpty()) {
                screenshot("0-" + program.toStdString() + "-showed-no-window"); // what it showed instead
                QString names;
                xdotool({"search", "--onlyvisible", "--name", ".", "getwindowname", "%@"}, &names);
                failure_ = program + " showed no window titled “Silent prompt”; the windows showing are: "
                           + names.simplified();
                return {};
            }
            for (int attempt = 0; attempt < 3 && !QFile::exists(ready); ++attempt) {
                if (!xdotool({"windowactivate", "--sync", window})
                    || !xdotool({"type", "--delay", "20", "touch " + ready}) || !xdotool({"key", "Return"})) {
                    failure_ = "xdotool could not type into " + program;
                    return {};
                }
                waitFor([&] { return QFile::exists(ready); }, 15000);
            }
            if (QFile::exists(ready))
                return window;
            screenshot("0-shell-not-answering-" + std::to_string(launch + 1)); // where the keys went instead
            terminal->kill();
            terminal->waitForFinished(10000);
            waitFor([&] { return !xdotool({"search", "--onlyvisible", "--name", "^Silent prompt$"}); }, 30000);
        }
        failure_ = "the shell in " + program + " did not run a command typed three times, in three terminals";
        return {};
    }

    // Whether the shell ran the commands typed: the file the last of them
    // writes shows up. When it never does, the screen says where the keys
    // went instead.
    bool commandsRan(const QString& proof)
    {
        if (waitFor([&] { return QFile::exists(proof); }, 60000))
            return true;
        screenshot("3-commands-not-run");
        return false;
    }

    // The terminal brought forward, and a moment for it to take the keyboard
    // (a busy window manager says it is active before it has the focus).
    void bringForward(const QString& terminal)
    {
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", terminal}));
        pause(500);
    }

    QString failure_; // why openTerminal gave no window
};

} // namespace quorva::test
