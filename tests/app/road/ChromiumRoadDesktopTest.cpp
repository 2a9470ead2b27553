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

#include "support/LocalPageServer.h"
#include "RoadSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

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

ElementQuery focusedOn(ElementQuery query)
{
    query.focused = true;
    return query;
}

TEST_P(ChromiumRoad, SignUpFormBecomesItsGuideWithThePasswordNowhere)
{
    const ChromiumCase& road = GetParam();
    LocalPageServer server(kSignUpPage);
    ASSERT_GT(server.port(), 0) << "the page could not be served on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    startChromium(QString("http://127.0.0.1:%1/").arg(server.port()));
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
    // After each Tab the person types once the caret shows in the next field:
    // a loaded machine may move the focus later than a person's pause.
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(waitForShowing(focusedOn(chromium("password text", "Password")))) << "Tab did not reach the password field";
    pause(300);
    type(kPassword);
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(waitForShowing(focusedOn(chromium("entry", "Email")))) << "Tab did not reach the e-mail field";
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

    // The e-mail address and the password's dots shown in their fields stay
    // hidden as a whole read of each frame would hide them.
    if (road.hideSignInDetails)
        expectNoHideLostAgainstFullRead(2);

    // What was typed is stored as typed, the password only as bullets, one
    // for each character typed: the e-mail address is masked by generation
    // (above), never at capture time.
    const std::string typed = typedInRecording();
    std::string bullets;
    for (std::size_t n = 0; n < std::strlen(kPassword); ++n)
        bullets += "•";
    EXPECT_EQ(typed, "Ada Lovelace" + bullets + "ada@example.org");

    // The password, and every 3-character piece of it, is in no file the
    // application wrote (the recording's, its settings, cache and temporary
    // files) and not in its log. The log is its standard error (its journal
    // messages are the same ones, and no journal runs on the test desktop).
    expectSecretNowhere(kPassword);
}

INSTANTIATE_TEST_SUITE_P(Roads, ChromiumRoad, ::testing::ValuesIn(kChromiumCases),
                         [](const ::testing::TestParamInfo<ChromiumCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
