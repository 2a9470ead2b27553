// The whole road with a real third-party application, as a person takes it:
// the application (its real executable, setup finished, no models on this
// computer) with its tray icon in a real tray, FeatherPad beside it; the
// recording shortcut pressed, the question about the missing models and the
// record picker answered with the pointer, a letter typed and saved through
// FeatherPad's File menu and save dialog, saved again with Ctrl+S, the
// recording stopped with the shortcut or from the tray menu; then the guide
// on disk read step by step. Everything is driven with xdotool; where things
// are is read from the accessibility bus, as a person reads the screen.
// Screenshots of the key moments go to QUORVA_ROAD_SCREENSHOTS (or the build folder).

#include "RoadSession.h"

#include "platform/AccessibilityThread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorva::test {
namespace {

// What the person picks in the record picker.
enum class Pick { featherPadWindow, entireScreen };

struct RoadCase {
    const char* name;
    int typingDelayMs; // xdotool waits half the delay after each press and release
    Pick pick;
    Stop stop;
};

void PrintTo(const RoadCase& road, std::ostream* out)
{
    *out << road.name;
}

constexpr RoadCase kCases[] = {
    // About 8 characters a second, as a person types.
    {"PersonTypingPicksFeatherPadStopsWithShortcut", 250, Pick::featherPadWindow, Stop::shortcut},
    // xdotool's own speed.
    {"FastTypingPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
    // The tray lies outside the window recorded.
    {"PersonTypingPicksFeatherPadStopsFromTrayMenu", 250, Pick::featherPadWindow, Stop::trayMenu},
};

class ThirdPartyRoad : public RoadSession, public ::testing::WithParamInterface<RoadCase> {
protected:
    std::string caseName() const override { return GetParam().name; }
    Stop stopWay() const override { return GetParam().stop; }
    int typingDelayMs() const override { return GetParam().typingDelayMs; }
    std::vector<const char*> programs() const override { return {"featherpad"}; }

    void SetUp() override
    {
        RoadSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(home_.path()).mkpath("featherpad/config");
    }

    void startFeatherPad()
    {
        QProcessEnvironment env = baseEnvironment();
        env.insert("HOME", home_.path() + "/featherpad");
        env.insert("XDG_CONFIG_HOME", home_.path() + "/featherpad/config");
        start("featherpad", {}, env, "featherpad.log");
    }
};

ElementQuery featherPad(const char* role, const std::string& prefix)
{
    return {"FeatherPad", role, prefix, ""};
}

TEST_P(ThirdPartyRoad, FeatherPadLetterSavedTwiceBecomesItsGuide)
{
    const RoadCase& road = GetParam();
    if (road.stop == Stop::trayMenu)
        startTray();
    startQuorva();
    // After setup the library window opens; the tray icon sits in the tray.
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 20000))
        << "no library window";
    if (road.stop == Stop::trayMenu) {
        ASSERT_TRUE(waitFor([&] { auto box = trayBox(); return box && box->width >= 20; }, 15000))
            << "the tray holds no icon";
    }
    startFeatherPad();
    const auto file = waitForShowing(featherPad("menu item", "File"));
    ASSERT_TRUE(file) << "FeatherPad did not show its File menu";
    QString featherPadWindow;
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--class", "featherpad"}, &featherPadWindow));
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", featherPadWindow.trimmed().split('\n').last()}));
    pause(500);

    // The recording shortcut; no models are on this computer, so the
    // application asks first, and the person records anyway.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
    const auto recordNow = waitForShowing(quorva("push button", "Record now"));
    ASSERT_TRUE(recordNow) << "the question about the missing models did not show";
    pause(400);
    screenshot("1-models-question");
    ASSERT_TRUE(clickAt(*recordNow));

    // The record picker: FeatherPad's window, or the whole screen.
    const auto card = road.pick == Pick::featherPadWindow
                          ? waitForShowing(quorva("push button", "Record ", "FeatherPad"))
                          : waitForShowing(quorva("push button", "Record the entire screen"));
    ASSERT_TRUE(card) << "the record picker did not show its card";
    pause(600); // the pictures of the cards come in
    screenshot("2-record-picker");
    ASSERT_TRUE(clickAt(*card));
    ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 15000)) << "no recording started";
    ASSERT_TRUE(waitFor([&] { return !xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 10000))
        << "the library window stayed on screen while recording";
    pause(1000); // a person sees the recording has started

    // The letter, typed into the editor, which has the keyboard again.
    type("Dear Ada");
    pause(400);
    ASSERT_TRUE(clickAt(*waitForShowing(featherPad("menu item", "File"))));
    const auto saveAs = waitForShowing(featherPad("menu item", "Save As"));
    ASSERT_TRUE(saveAs) << "the File menu did not open";
    pause(400); // a person reads the menu
    ASSERT_TRUE(clickAt(*saveAs));
    ASSERT_TRUE(waitForShowing(featherPad("push button", "Save"))) << "no save dialog";
    pause(700);
    type("letter.txt");
    screenshot("3-save-dialog");
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const QString saved = home_.path() + "/featherpad/letter.txt";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(saved); }, 10000)) << "FeatherPad did not save the letter";
    pause(700);
    type("!");
    pause(300);
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    // FeatherPad ends a saved file with an empty line (its default), so the
    // "!" comes on the line after it.
    const auto lines = [&] {
        std::string text = readText(saved.toStdString());
        std::erase(text, '\n');
        return text;
    };
    ASSERT_TRUE(waitFor([&] { return lines() == "Dear Ada!"; }, 10000))
        << "Ctrl+S did not save the letter: " << readText(saved.toStdString());
    pause(700);

    ASSERT_NO_FATAL_FAILURE(stopRecording("4-tray-menu"));
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &folder));
    const auto guide = nlohmann::json::parse(readText(folder / "guide.json"));
    std::vector<std::string> titles, kinds;
    for (const auto& step : guide.at("steps")) {
        titles.push_back(step.value("title", ""));
        kinds.push_back(step.value("kind", ""));
    }
    // As a careful person writes it: the typing, the menu path, the file name
    // in its field, the last word, the shortcut; the click that stopped the
    // recording (in the tray menu) made no step.
    const std::vector<std::string> expected{"Type “Dear Ada”", "Choose “File › Save As”",
                                            "Type “letter.txt” in the “File name:” field and press Enter",
                                            "Type “!”", "Press Ctrl + S to save"};
    EXPECT_EQ(titles, expected) << "(the recording's files are in " << shots_ << ")";
    EXPECT_EQ(kinds, (std::vector<std::string>{"typing", "click", "typing", "typing", "shortcut"}));
    if (titles == expected) {
        EXPECT_EQ(guide.at("steps")[2].at("keys"), nlohmann::json::array({"Enter"}));
        EXPECT_EQ(guide.at("steps")[4].at("keys"), nlohmann::json::array({"Ctrl", "S"}));
    }
    for (const auto& step : guide.at("steps")) {
        const std::string all = step.dump();
        EXPECT_EQ(all.find("Quorva"), std::string::npos) << "a step shows this application: " << all;
        EXPECT_EQ(step.value("appName", ""), "FeatherPad") << step.dump(2);
    }
    EXPECT_EQ(guide.value("title", "").find("Quorva"), std::string::npos) << guide.value("title", "");
    if (road.stop == Stop::trayMenu) {
        // The press on the tray icon that opened the menu reached the
        // recording (the click on the menu's item stopped it first), and it
        // is no step: the last step is the save.
        EXPECT_EQ(trayPresses(folder), 1) << "the press on the tray icon was not recorded";
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ThirdPartyRoad, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The accessibility thread dispatches the default GLib context; the
    // screenshots need a connection to the display.
    quorva::keepMainLoopOffDefaultContext();
    if (std::getenv("DISPLAY") && !GTEST_FLAG_GET(list_tests))
        qputenv("QT_QPA_PLATFORM", "xcb");
    std::unique_ptr<QCoreApplication> app;
    if (std::getenv("DISPLAY") && !GTEST_FLAG_GET(list_tests))
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
