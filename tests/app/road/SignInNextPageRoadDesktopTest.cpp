// A sign-in on a local page in Chromium, as a person does it: the e-mail
// address and the password typed, the pointer resting on "Sign in" before
// the click, and at once the next page, whose "Notifications" button stands
// where the sign-in fields stood, clicked. Sign-in details are hidden on the
// pictures by default: the steps of the sign-in page get the hides of its
// fields, the step of the next page gets none of them (they would cover the
// button the step is about).

#include "support/LocalPageServer.h"
#include "RoadSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorva::test {
namespace {

constexpr const char* kSignInPage = R"(<!doctype html><html><head><title>Sign in</title></head>
<body style="font-size:20px">
<div id="first">
<p><label>Email <input id="email" type="email" style="width:300px"></label></p>
<p><label>Password <input id="password" type="password" style="width:300px"></label></p>
<p><button id="signIn">Sign in</button></p>
</div>
<div id="second" hidden>
<p><button id="notifications" style="font-size:20px;width:380px">Notifications</button></p>
<p><button style="font-size:20px;width:380px">Messages</button></p>
<p id="shown"></p>
</div>
<script>
document.getElementById('signIn').addEventListener('click', function () {
  document.getElementById('first').hidden = true;
  document.getElementById('second').hidden = false;
  document.title = 'Account';
});
document.getElementById('notifications').addEventListener('click', function () {
  document.getElementById('shown').textContent = 'No notifications yet';
  document.title = 'Notifications';
});
</script></body></html>)";

class SignInNextPageRoad : public RoadSession {
protected:
    std::string caseName() const override { return "SignInNextPage"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 120; }
    std::vector<const char*> programs() const override { return {"chromium"}; }
};

ElementQuery chromium(const char* role, const std::string& prefix)
{
    return {"Chromium", role, prefix, ""};
}

TEST_F(SignInNextPageRoad, TheNextPagesStepCarriesNoHideOfTheSignInFields)
{
    const std::string secret = "Kv#8!pQ&3";
    LocalPageServer server(kSignInPage);
    ASSERT_GT(server.port(), 0) << "the page could not be served on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    startChromium(QString("http://127.0.0.1:%1/").arg(server.port()));
    const QString browser = waitForTitle("^Sign in - Chromium$", 90000);
    ASSERT_FALSE(browser.isEmpty()) << "Chromium showed no window with the page";
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", browser}));
    ASSERT_TRUE(waitForShowing(chromium("entry", "Email"), 60000)) << "Chromium did not show the page";
    pause(500);

    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::applicationWindow, "Sign in"));
    const auto email = waitForShowing(chromium("entry", "Email"));
    ASSERT_TRUE(email) << "the e-mail field is not showing";
    ASSERT_TRUE(clickAt(*email, "1", 110));
    pause(300);
    type("ada@example.org");
    const auto password = waitForShowing(chromium("password text", "Password"));
    ASSERT_TRUE(password) << "the password field is not showing";
    ASSERT_TRUE(clickAt(*password, "1", 110));
    pause(300);
    type(QString::fromStdString(secret));
    pause(300);
    // The pointer rests on "Sign in" a while (the page's sign-in fields are
    // read with what it rests on), then the click; the person clicks the
    // next page's button as soon as it shows.
    const auto signIn = waitForShowing(chromium("push button", "Sign in"));
    ASSERT_TRUE(signIn) << "the Sign in button is not showing";
    ASSERT_TRUE(clickAt(*signIn, "1", 110, 900));
    ASSERT_FALSE(waitForTitle("^Account - Chromium$", 60000).isEmpty()) << "the next page did not show";
    const auto notifications = waitForShowing(chromium("push button", "Notifications"));
    ASSERT_TRUE(notifications) << "the next page's Notifications button is not showing";
    ASSERT_TRUE(clickAt(*notifications, "1", 110));
    ASSERT_FALSE(waitForTitle("^Notifications - Chromium$", 60000).isEmpty()) << "the click did not reach the button";
    pause(700);
    screenshot("3-next-page");
    ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));

    const auto hides = [](const nlohmann::json& step) {
        int count = 0;
        for (const auto& annotation : step.value("userAnnotations", nlohmann::json::array()))
            count += annotation.contains("autoHidden") ? 1 : 0;
        return count;
    };
    int signInHides = 0;
    const nlohmann::json* next = nullptr;
    for (const auto& step : guide.at("steps")) {
        if (step.value("title", "") == "Click “Notifications”")
            next = &step;
        else if (!next)
            signInHides += hides(step);
    }
    ASSERT_TRUE(next) << "no step “Click “Notifications””: " << guide.dump(2);
    // (So the test can fail: the sign-in page's steps are hidden where its fields are.)
    EXPECT_GT(signInHides, 0) << "no sign-in field was hidden on the sign-in page: " << guide.dump(2);
    EXPECT_EQ(hides(*next), 0) << "the next page's step carries hides of the page before: " << next->dump(2)
                               << "\n(the recording's files are in " << shots_ << ")";
    expectSecretNowhere(secret);
}

} // namespace
} // namespace quorva::test
