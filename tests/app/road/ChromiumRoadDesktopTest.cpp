// The whole road with a sign-in form on a local page in Chromium, as a person
// takes it: the application (its real executable, setup finished, no models)
// beside a Chromium window showing a page this test serves from 127.0.0.1;
// the recording shortcut pressed, the question about the missing models and
// the record picker answered with the pointer (the browser's window, or the
// entire screen), the form filled in (the name field clicked, the name typed,
// Tab, the password, Tab, the e-mail address, OK clicked), the recording
// stopped with the shortcut or from the tray menu; then the guide on disk
// read step by step, and every file the application wrote and its log
// searched for the password.

#include "RoadSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace quorva::test {
namespace {

struct ChromiumCase {
    const char* name;
    int typingDelayMs; // xdotool waits half the delay after each press and release
    Pick pick; // the browser's window, or the whole screen
    Stop stop;
    bool hideSignInDetails; // the privacy setting "Hide passwords and emails automatically"
};

void PrintTo(const ChromiumCase& road, std::ostream* out)
{
    *out << road.name;
}

constexpr ChromiumCase kChromiumCases[] = {
    // About 8 characters a second, as a person types; sign-in details hidden (the default).
    {"PersonTypingPicksChromiumStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut, true},
    // xdotool's own speed; the person has chosen to show sign-in details.
    {"FastTypingPicksEntireScreenStopsFromTrayMenuShowingSignIns", 12, Pick::entireScreen, Stop::trayMenu,
     false},
};

// Every 3-character piece of the password holds a character that neither
// base64 nor hexadecimal uses, so no picture or hash written as text can hold
// one by chance.
constexpr const char* kPassword = "Kv#8!pQ&3";

constexpr const char* kSignUpPage = R"(<!doctype html><html><head><title>Sign up</title></head>
<body style="font-size:20px">
<form onsubmit="document.title='Sent';document.body.innerHTML='<h1>Thank you for signing up</h1>';return false">
<p><label>Full name <input id="name" style="width:300px"></label></p>
<p><label>Password <input id="password" type="password" style="width:300px"></label></p>
<p><label>Email <input id="email" type="email" style="width:300px"></label></p>
<p><button type="submit">OK</button></p></form></body></html>)";

// A web server on 127.0.0.1 that answers every request for "/" with the page
// and anything else with 404, on its own thread.
class LocalPageServer {
public:
    explicit LocalPageServer(std::string page) : page_(std::move(page))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 16) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalPageServer()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    int port() const { return port_; }

private:
    void serve()
    {
        while (!stopping_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd more{client, POLLIN, 0};
                if (::poll(&more, 1, 2000) <= 0)
                    break;
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, std::size_t(got));
            }
            const bool page = request.rfind("GET / ", 0) == 0;
            const std::string body = page ? page_ : "not here";
            const std::string reply = std::string(page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                                      + "Content-Type: text/html; charset=utf-8\r\nContent-Length: "
                                      + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            std::size_t sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += std::size_t(n);
            }
            ::close(client);
        }
    }

    std::string page_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Where `piece` first occurs in `bytes`, with a little of what surrounds it.
std::optional<std::string> occurrence(const std::string& bytes, const std::string& piece)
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

class ChromiumRoad : public RoadSession, public ::testing::WithParamInterface<ChromiumCase> {
protected:
    std::string caseName() const override { return GetParam().name; }
    Stop stopWay() const override { return GetParam().stop; }
    int typingDelayMs() const override { return GetParam().typingDelayMs; }
    std::vector<const char*> programs() const override { return {"chromium"}; }

    void SetUp() override
    {
        RoadSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile settings(home_.path() + "/quorva/config/Quorva/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(nlohmann::json{{"hasFinishedSetup", true},
                                      {"privacy.hideSignInDetails", GetParam().hideSignInDetails}}
                           .dump()
                           .c_str());
        settings.close();
        QDir(home_.path()).mkpath("chromium");
        QDir(home_.path()).mkpath("quorva/cache");
        QDir(home_.path()).mkpath("quorva/tmp");
    }

    // Everything the application writes stays in its home: its data, settings,
    // cache and temporary files, and its log (standard error, debug messages
    // too), so all of it can be searched afterwards.
    void startQuorvaInItsHome()
    {
        QProcessEnvironment extra;
        extra.insert("XDG_CACHE_HOME", home_.path() + "/quorva/cache");
        extra.insert("TMPDIR", home_.path() + "/quorva/tmp");
        extra.insert("QUORVA_LOG_DEBUG", "1");
        startQuorvaWithItsTray(extra);
    }

    // A window on the display, as a person has it: any value given to
    // --headless runs the browser without one. Chromium describes its pages
    // over the accessibility bus only with ACCESSIBILITY_ENABLED.
    void startChromium(int port)
    {
        QProcessEnvironment env = baseEnvironment();
        env.insert("HOME", home_.path() + "/chromium");
        env.insert("XDG_CONFIG_HOME", home_.path() + "/chromium/config");
        env.insert("ACCESSIBILITY_ENABLED", "1");
        start("chromium",
              {"--no-sandbox", "--test-type", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--force-renderer-accessibility", "--password-store=basic",
               "--user-data-dir=" + home_.path() + "/chromium/profile", "--window-position=0,40",
               "--window-size=900,700", QString("http://127.0.0.1:%1/").arg(port)},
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

    // Every file under `folder`, read as bytes, searched for the password and
    // each 3-character piece of it.
    void expectNoPasswordIn(const fs::path& folder, std::vector<std::string>* searched)
    {
        const std::string password = kPassword;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (!it->is_regular_file())
                continue;
            const std::string bytes = readText(it->path());
            searched->push_back(fs::relative(it->path(), home_.path().toStdString()).string());
            for (std::size_t n = 0; n + 3 <= password.size(); ++n) {
                const auto found = occurrence(bytes, password.substr(n, 3));
                EXPECT_FALSE(found) << "“" << password.substr(n, 3) << "” of the password is in " << it->path()
                                    << " " << found.value_or("");
            }
        }
    }
};

// A click as a person makes it, the button held about a tenth of a second.
bool personClickAt(const ScreenBox& box)
{
    return clickAt(box, "1", 110);
}

ElementQuery chromium(const char* role, const std::string& prefix)
{
    return {"Chromium", role, prefix, ""};
}

TEST_P(ChromiumRoad, SignUpFormBecomesItsGuideWithThePasswordNowhere)
{
    const ChromiumCase& road = GetParam();
    LocalPageServer server(kSignUpPage);
    ASSERT_GT(server.port(), 0) << "the page could not be served on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    startChromium(server.port());
    const QString browser = waitForTitle("^Sign up - Chromium$", 90000);
    ASSERT_FALSE(browser.isEmpty()) << "Chromium showed no window with the page";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", browser}));
    ASSERT_TRUE(waitForShowing(chromium("entry", "Full name"), 60000)) << "Chromium did not show the form";
    pause(500);

    // The recording: the browser's window (its card named by the page), or the whole screen.
    ASSERT_NO_FATAL_FAILURE(startRecording(road.pick, "Sign up"));

    // The form, filled in as a person does: where the fields are is read off
    // the screen now, as the person looks at it.
    const auto name = waitForShowing(chromium("entry", "Full name"));
    ASSERT_TRUE(name) << "the name field is not showing";
    ASSERT_TRUE(personClickAt(*name));
    pause(300);
    type("Ada Lovelace");
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    pause(300);
    type(kPassword);
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    pause(300);
    type("ada@example.org");
    pause(500);
    screenshot("3-form-filled");
    const auto ok = waitForShowing(chromium("push button", "OK"));
    ASSERT_TRUE(ok) << "the OK button is not showing";
    ASSERT_TRUE(personClickAt(*ok));
    ASSERT_FALSE(waitForTitle("^Sent - Chromium$", 60000).isEmpty()) << "the form was not sent";
    pause(700);

    ASSERT_NO_FATAL_FAILURE(stopRecording("4-tray-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));
    // As a careful person writes it: the click into the name field goes
    // without saying once the typing names the field; the password is never
    // quoted; the e-mail address is quoted only when the person chose to show
    // sign-in details; the button is named from itself.
    const std::string email = road.hideSignInDetails ? "Type your email address"
                                                     : "Type “ada@example.org” in the “Email” field";
    const std::vector<std::string> expected{"Type “Ada Lovelace” in the “Full name” field",
                                            "Press Tab",
                                            "Type your password",
                                            "Press Tab",
                                            email,
                                            "Click “OK”"};
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    EXPECT_EQ(stepsOf(guide, "kind"), (std::vector<std::string>{"typing", "key", "typing", "key", "typing", "click"}));
    expectOnlyTheApplication(guide, "Chromium Web Browser"); // the name the browser's desktop entry gives
    if (road.hideSignInDetails) {
        for (const auto& step : guide.at("steps")) {
            const std::string all = step.dump();
            EXPECT_EQ(all.find("ada@example.org"), std::string::npos) << "a step quotes the e-mail address: " << all;
        }
    }

    // What was typed is stored as typed, the password only as bullets, one
    // for each character typed: the e-mail address is masked by generation
    // (above), never at capture time.
    std::string typed; // the text of the key events that type text, in order
    for (const auto& event : nlohmann::json::parse(readText(recording_ / "events.json")))
        if (event.value("kind", "") == "key" && event.contains("key") && event.at("key").value("kind", "") == "text")
            typed += event.at("key").value("text", "");
    std::string bullets;
    for (std::size_t n = 0; n < std::strlen(kPassword); ++n)
        bullets += "•";
    EXPECT_EQ(typed, "Ada Lovelace" + bullets + "ada@example.org");

    // The password, and every 3-character piece of it, is in no file the
    // application wrote (the recording's, its settings, cache and temporary
    // files) and not in its log. The log is its standard error (its journal
    // messages are the same ones, and no journal runs on the test desktop).
    std::vector<std::string> searched;
    expectNoPasswordIn(home_.path().toStdString() + "/quorva", &searched);
    const std::string log = readText(fs::path(home_.path().toStdString()) / "quorva.log");
    ASSERT_FALSE(log.empty()) << "the application logged nothing: its log is not where this test reads it";
    const std::string password = kPassword;
    for (std::size_t n = 0; n + 3 <= password.size(); ++n) {
        const auto found = occurrence(log, password.substr(n, 3));
        EXPECT_FALSE(found) << "“" << password.substr(n, 3) << "” of the password is in the log " << found.value_or("");
    }
    const auto has = [&](const std::string& file) {
        return std::any_of(searched.begin(), searched.end(),
                           [&](const std::string& path) { return path.find(file) != std::string::npos; });
    };
    for (const char* file : {"events.json", "guide.json", "pipeline-debug.json", "manifest.json"})
        EXPECT_TRUE(has(file)) << file << " was not searched";
}

INSTANTIATE_TEST_SUITE_P(Roads, ChromiumRoad, ::testing::ValuesIn(kChromiumCases),
                         [](const ::testing::TestParamInfo<ChromiumCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
