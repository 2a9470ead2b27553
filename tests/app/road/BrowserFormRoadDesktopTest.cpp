// The whole road with an order form on a local page, in Firefox ESR and in
// Chromium, as a person takes it: the application (its real executable,
// setup finished, no models) beside the browser, whose window stands away
// from the screen's corner; the recording shortcut, the question about the
// missing models and the record picker answered with the pointer; every
// control of the form used with the pointer (the name field and the password
// field clicked and typed into, a size chosen from the drop-down list, the
// gift-wrap box ticked, the order sent, which writes one line of text below
// the form); the recording stopped. Each browser at a person's pace and with
// instant clicks (press and release together, as a touchpad's tap). The
// guide on disk is read step by step, and every file the application wrote
// and its log searched for the password.

#include "support/FirefoxProfile.h"
#include "support/LocalPageServer.h"
#include "RoadSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace quorva::test {
namespace {

enum class Browser { firefox, chromium };

struct BrowserCase {
    const char* name;
    Browser browser;
    bool person; // a hand rests on each control and holds the button; else instant clicks and fast typing
    Pick pick;
    Stop stop;
};

void PrintTo(const BrowserCase& road, std::ostream* out)
{
    *out << road.name;
}

constexpr BrowserCase kBrowserCases[] = {
    {"FirefoxPersonPicksItsWindowStopsWithShortcut", Browser::firefox, true, Pick::applicationWindow, Stop::shortcut},
    {"FirefoxInstantClicksPicksEntireScreenStopsFromTrayMenu", Browser::firefox, false, Pick::entireScreen,
     Stop::trayMenu},
    {"ChromiumPersonPicksItsWindowStopsFromTrayMenu", Browser::chromium, true, Pick::applicationWindow, Stop::trayMenu},
    {"ChromiumInstantClicksPicksEntireScreenStopsWithShortcut", Browser::chromium, false, Pick::entireScreen,
     Stop::shortcut},
};

// Every 3-character piece holds a character that neither base64 nor
// hexadecimal uses, so no picture or hash written as text holds one by chance.
constexpr const char* kPassword = "Wq&5#zT!";

// Sending the order changes one line of text below the form, nothing else.
constexpr const char* kOrderPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Order form</title></head>
<body style="font-size:20px"><h1>Order form</h1>
<form onsubmit="var size=document.getElementById('size').value, gift=document.getElementById('gift').checked;document.getElementById('result').textContent='Order sent: '+size+(gift?', gift wrapped':'');document.title='Sent '+size+(gift?' gift':'');return false">
<p><label>Full name <input id="name" style="width:300px"></label></p>
<p><label>Password <input id="password" type="password" style="width:300px"></label></p>
<p><label>Size <select id="size"><option>Small</option><option>Medium</option><option>Large</option></select></label></p>
<p><label><input type="checkbox" id="gift"> Gift wrap</label></p>
<p><button type="submit">Send order</button></p></form>
<p id="result"></p></body></html>)";

class BrowserFormRoad : public RoadSession, public ::testing::WithParamInterface<BrowserCase> {
protected:
    // One folder per test and case: both tests have the same cases.
    std::string caseName() const override
    {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return "BrowserForm-" + test.substr(0, test.find('/')) + "-" + GetParam().name;
    }
    Stop stopWay() const override { return GetParam().stop; }
    int typingDelayMs() const override { return GetParam().person ? 250 : 12; }
    std::vector<const char*> programs() const override
    {
        return {GetParam().browser == Browser::firefox ? "firefox-esr" : "chromium"};
    }
    // The application's name on the accessibility bus.
    std::string accessibleName() const { return GetParam().browser == Browser::firefox ? "Firefox" : "Chromium"; }
    // The name the browser's desktop entry gives.
    std::string entryName() const
    {
        return GetParam().browser == Browser::firefox ? "Firefox ESR" : "Chromium Web Browser";
    }

    ElementQuery page(const char* role, const std::string& prefix) const { return {accessibleName(), role, prefix, ""}; }

    // A person's click rests on the control and holds the button a tenth of
    // a second; an instant click comes without a rest, press and release together.
    bool click(const ScreenBox& box) const
    {
        return GetParam().person ? clickAt(box, "1", 110, 600) : clickAt(box, "1", 0, 60);
    }

    // Firefox ESR in a profile of its own that asks nothing at its first start
    // and describes its pages over the accessibility bus.
    // `attempt` names a profile of its own: one a browser that ended early
    // leaves locked is not used again.
    QProcess* startFirefox(const QString& url, int attempt = 0)
    {
        const QString profile = home_.path() + "/firefox/profile" + (attempt ? QString::number(attempt) : QString());
        EXPECT_TRUE(writeQuietFirefoxProfile(profile));
        QProcessEnvironment env = baseEnvironment();
        env.insert("HOME", home_.path() + "/firefox");
        env.insert("GNOME_ACCESSIBILITY", "1");
        return start("firefox-esr",
                     {"--no-remote", "--new-instance", "--profile", profile, "--width", "900", "--height", "720", url},
                     env, attempt ? "firefox-" + QString::number(attempt) + ".log" : QString("firefox.log"));
    }

    // The application in its home and the browser beside it on the page at
    // `address`, its window (titled `title` and after) away from the screen's
    // corner, once `ready` shows on the page.
    void openPage(const QString& address, const QString& title, const ElementQuery& ready)
    {
        ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
        QString window;
        if (GetParam().browser == Browser::firefox) {
            // On a loaded machine Firefox ESR now and then ends at its start,
            // before any window ("Exiting due to channel error" from its
            // content processes): a person starts it again, and so does this.
            for (int attempt = 0; attempt < 2 && window.isEmpty(); ++attempt) {
                QProcess* firefox = startFirefox(address, attempt);
                // (No event loop runs here: the process is asked, not told.)
                bool ended = false;
                waitFor([&] {
                    QString ids;
                    if (xdotool({"search", "--onlyvisible", "--name", "^" + title}, &ids) && !ids.trimmed().isEmpty())
                        window = ids.trimmed().split('\n').last();
                    ended = ended || firefox->state() == QProcess::NotRunning || firefox->waitForFinished(0);
                    return !window.isEmpty() || ended;
                }, 90000);
                if (window.isEmpty() && ended)
                    std::printf("Firefox ended before it showed a window (attempt %d)\n", attempt + 1);
                else
                    break;
            }
        } else {
            startChromium(address);
            window = waitForTitle("^" + title, 90000);
        }
        ASSERT_FALSE(window.isEmpty()) << "the browser showed no window with the page";
        ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "700", "260"}));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
        ASSERT_TRUE(waitFor([&] { const auto box = geometry(window); return box && box->x >= 680 && box->y >= 200; }, 60000))
            << "the browser's window did not move";
        ASSERT_TRUE(waitForShowing(ready, 60000)) << "the browser did not show the page";
    }
};

TEST_P(BrowserFormRoad, OrderFormBecomesItsGuideWithThePasswordNowhere)
{
    const BrowserCase& road = GetParam();
    LocalPageServer server(kOrderPage);
    ASSERT_GT(server.port(), 0) << "the page could not be served on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    const QString address = QString("http://127.0.0.1:%1/").arg(server.port());
    if (road.browser == Browser::firefox) {
        ASSERT_NO_FATAL_FAILURE(startFirefox(address));
    } else {
        startChromium(address);
    }
    const QString window = waitForTitle("^Order form", 90000);
    ASSERT_FALSE(window.isEmpty()) << "the browser showed no window with the page";
    // Away from the screen's corner, where a person's window may stand.
    ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "420", "150"}));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
    ASSERT_TRUE(waitFor([&] { const auto box = geometry(window); return box && box->x >= 400 && box->y >= 100; }, 60000))
        << "the browser's window did not move";
    ASSERT_TRUE(waitForShowing(page("entry", "Full name"), 60000)) << "the browser did not show the form";
    pause(500);

    ASSERT_NO_FATAL_FAILURE(startRecording(road.pick, "Order form"));

    // Where the controls are is read off the screen as the person looks at it.
    const auto name = waitForShowing(page("entry", "Full name"));
    ASSERT_TRUE(name) << "the name field is not showing";
    ASSERT_TRUE(click(*name));
    pause(300);
    type("Ada Lovelace");
    pause(300);
    const auto password = waitForShowing(page("password text", "Password"));
    ASSERT_TRUE(password) << "the password field is not showing";
    ASSERT_TRUE(click(*password));
    ASSERT_TRUE(waitForShowing([&] { auto q = page("password text", "Password"); q.focused = true; return q; }()))
        << "the click did not put the caret in the password field";
    type(kPassword);
    pause(300);

    // The drop-down list opens as a window of its own just below its opener,
    // one row for each size; the middle row is "Medium".
    const auto size = waitForShowing(page("combo box", "Size"));
    ASSERT_TRUE(size) << "the drop-down list is not showing";
    ASSERT_TRUE(click(*size));
    std::optional<ScreenBox> list;
    QString listWindow;
    ASSERT_TRUE(waitFor([&] {
        QString ids;
        xdotool({"search", "--onlyvisible", "--name", ".*"}, &ids);
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
            const auto box = geometry(id);
            if (box && std::abs(box->y - (size->y + size->height)) < 14 && std::abs(box->x - size->x) < 14
                && box->height > 2 * size->height && box->height < 8 * size->height) {
                list = box;
                listWindow = id;
            }
        }
        return list.has_value();
    }, 60000)) << "the drop-down list did not open";
    pause(road.person ? 600 : 200);
    screenshot("3-list-open");
    ASSERT_TRUE(click({list->x, list->y + list->height / 3, list->width, list->height / 3}));
    // The list closes with the choice (the page's title says what it got once the order is sent).
    ASSERT_TRUE(waitFor([&] {
        QString shown;
        xdotool({"search", "--onlyvisible", "--name", ".*"}, &shown);
        return !shown.split('\n', Qt::SkipEmptyParts).contains(listWindow);
    }, 60000)) << "the drop-down list did not close with the choice";
    pause(300);

    const auto gift = waitForShowing(page("check box", "Gift wrap"));
    ASSERT_TRUE(gift) << "the check box is not showing";
    ASSERT_TRUE(click(*gift));
    pause(300);
    const auto send = waitForShowing(page("push button", "Send order"));
    ASSERT_TRUE(send) << "the send button is not showing";
    ASSERT_TRUE(click(*send));
    ASSERT_FALSE(waitForTitle("^Sent Medium gift", 60000).isEmpty()) << "the page did not get the order";
    pause(800); // a person reads the line below the form
    screenshot("4-order-sent");

    ASSERT_NO_FATAL_FAILURE(stopRecording("5-tray-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("6-guide", &guide));
    // As a careful person writes it: the clicks into the fields go without
    // saying once the typing names the field; the password is never quoted;
    // the list is opened and its choice named with it; the check box and
    // the button are named from themselves.
    const std::vector<std::string> expected{
        "Type “Ada Lovelace” in the “Full name” field",
        "Type your password",
        "Open the “Size” menu",
        "Choose “Medium”",
        "Select “Gift wrap”",
        "Click “Send order”",
    };
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    // Every name came from the element clicked, none from reading the screen.
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
    expectOnlyTheApplication(guide, entryName());

    // The password's dots shown in its field stay hidden as a whole read of
    // each frame would hide them (Firefox's dots no read of the screen finds
    // by their shape: the field the password was typed in hides them).
    expectNoHideLostAgainstFullRead(road.browser == Browser::chromium ? 1 : 0);

    // The name is stored as typed, the password only as bullets, one for each character.
    std::string bullets;
    for (std::size_t n = 0; n < std::strlen(kPassword); ++n)
        bullets += "•";
    EXPECT_EQ(typedInRecording(), "Ada Lovelace" + bullets);
    expectSecretNowhere(kPassword);
}

// A survey: a choice between two radio buttons, a comment typed into a
// text area of several lines, and a link that ends it (the page's title
// says what it got). Each browser, each pace, its window elsewhere.
constexpr const char* kSurveyPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Survey</title></head>
<body style="font-size:20px"><h1>Survey</h1>
<form onsubmit="return false"><fieldset><legend>Drink</legend>
<p><label><input type="radio" name="drink" id="tea" checked> Tea</label></p>
<p><label><input type="radio" name="drink" id="coffee"> Coffee</label></p></fieldset>
<p><label>Comments<br><textarea id="comments" rows="3" cols="30"></textarea></label></p></form>
<p><a href="#done" onclick="document.title='Done '+(document.getElementById('coffee').checked?'coffee':'tea')+' '+document.getElementById('comments').value">Finish the survey</a></p>
</body></html>)";

TEST_P(BrowserFormRoad, SurveyWithRadioButtonsATextAreaAndALinkBecomesItsGuide)
{
    const BrowserCase& road = GetParam();
    LocalPageServer server(kSurveyPage);
    ASSERT_GT(server.port(), 0) << "the page could not be served on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(
        openPage(QString("http://127.0.0.1:%1/").arg(server.port()), "Survey", page("radio button", "Coffee")));
    pause(500);

    ASSERT_NO_FATAL_FAILURE(startRecording(road.pick, "Survey"));

    const auto coffee = waitForShowing(page("radio button", "Coffee"));
    ASSERT_TRUE(coffee);
    ASSERT_TRUE(click(*coffee));
    pause(400);
    const auto comments = waitForShowing(page("entry", "Comments"));
    ASSERT_TRUE(comments) << "the text area is not showing";
    ASSERT_TRUE(click(*comments));
    ASSERT_TRUE(waitForShowing([&] { auto q = page("entry", "Comments"); q.focused = true; return q; }()))
        << "the click did not put the caret in the text area";
    type("Lovely view");
    pause(400);
    const auto finish = waitForShowing(page("link", "Finish the survey"));
    ASSERT_TRUE(finish) << "the link is not showing";
    ASSERT_TRUE(click(*finish));
    ASSERT_FALSE(waitForTitle("^Done coffee Lovely view", 60000).isEmpty()) << "the page did not get the survey";
    pause(800);

    ASSERT_NO_FATAL_FAILURE(stopRecording("5-tray-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("6-guide", &guide));
    // The radio button, the text area and the link each named from itself.
    const std::vector<std::string> expected{"Select “Coffee”", "Type “Lovely view” in the “Comments” field",
                                            "Click “Finish the survey”"};
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
    expectOnlyTheApplication(guide, entryName());
    EXPECT_EQ(typedInRecording(), "Lovely view");
}

// A page's settings drawn as switches (role "switch", as a page's scripts
// make them): one turned on, one turned off; the title tells what they hold.
constexpr const char* kSwitchesPage = R"page(<!doctype html><html><head><meta charset="utf-8"><title>Notifications</title>
<script>function flip(b){b.setAttribute('aria-checked',b.getAttribute('aria-checked')==='true'?'false':'true');
document.title='Saved '+['comments','dark'].map(function(i){return document.getElementById(i).getAttribute('aria-checked')}).join(' ');}</script>
<style>button{font-size:20px;margin:12px;padding:8px 16px}</style></head>
<body style="font-size:20px"><h1>Notifications</h1>
<p><button id="comments" role="switch" aria-checked="false" onclick="flip(this)">Email me about comments</button></p>
<p><button id="dark" role="switch" aria-checked="true" onclick="flip(this)">Dark mode</button></p>
</body></html>)page";

// A switch says which way it was turned, as a careful person writes it.
TEST_P(BrowserFormRoad, SwitchesTurnedOnAndOffBecomeItsGuide)
{
    const BrowserCase& road = GetParam();
    LocalPageServer server(kSwitchesPage);
    ASSERT_GT(server.port(), 0) << "the page could not be served on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(openPage(QString("http://127.0.0.1:%1/").arg(server.port()), "Notifications",
                                     page("toggle button", "Dark mode")));
    pause(500);

    ASSERT_NO_FATAL_FAILURE(startRecording(road.pick, "Notifications"));
    const auto comments = waitForShowing(page("toggle button", "Email me about comments"));
    ASSERT_TRUE(comments);
    ASSERT_TRUE(click(*comments));
    ASSERT_FALSE(waitForTitle("^Saved true true", 60000).isEmpty()) << "the first switch did not turn on";
    pause(600);
    const auto dark = waitForShowing(page("toggle button", "Dark mode"));
    ASSERT_TRUE(dark);
    ASSERT_TRUE(click(*dark));
    ASSERT_FALSE(waitForTitle("^Saved true false", 60000).isEmpty()) << "the second switch did not turn off";
    pause(800);

    ASSERT_NO_FATAL_FAILURE(stopRecording("5-tray-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("6-guide", &guide));
    const std::vector<std::string> expected{"Turn on “Email me about comments”", "Turn off “Dark mode”"};
    EXPECT_EQ(stepsOf(guide, "title"), expected) << "(the recording's files are in " << shots_ << ")";
    expectOnlyTheApplication(guide, entryName());
}

INSTANTIATE_TEST_SUITE_P(Roads, BrowserFormRoad, ::testing::ValuesIn(kBrowserCases),
                         [](const ::testing::TestParamInfo<BrowserCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
