// Typing into a terminal that tells nothing over the accessibility bus
// (xterm), recorded whole-screen as a person does it: its keys carry no
// element, yet the step's picture is the terminal's window, as for any
// other step, not a fixed box round the middle of the screen.

#include "RoadSession.h"
#include "TerminalRoad.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorva::test {
namespace {

class OffBusTerminalRoad : public TerminalPromptRoad {
protected:
    std::string caseName() const override { return "OffBusTerminal"; }
    std::vector<const char*> programs() const override { return {"xterm", "bash"}; }
};

// A small xterm well off the screen's centre (its right edge past two
// thirds of the screen, its top below the middle): a box of two thirds of
// the screen round the centre cannot hold it, nor be it.
TEST_F(OffBusTerminalRoad, TypingStepShowsTheTerminalsWindow)
{
    const QString proof = home_.path() + "/typed";
    ASSERT_NO_FATAL_FAILURE(startQuorvaInItsHome());
    const QString terminal = openTerminal(
        "xterm", {"-geometry", "80x24+1150+560", "-T", "Silent prompt", "-e", "bash", "--norc", "--noprofile"});
    ASSERT_FALSE(terminal.isEmpty()) << failure_.toStdString();
    const auto window = geometry(terminal);
    ASSERT_TRUE(window);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_GT(window->x + window->width, screen.width() * 5 / 6) << "xterm was not placed off the centre";
    ASSERT_LT(window->width, screen.width() / 2);

    ASSERT_NO_FATAL_FAILURE(startRecording(Pick::entireScreen, ""));
    ASSERT_NO_FATAL_FAILURE(bringForward(terminal));
    ASSERT_NO_FATAL_FAILURE(line("echo hello from xterm > " + proof));
    ASSERT_TRUE(commandsRan(proof)) << "the shell did not run the command";
    pause(500);
    screenshot("3-command-typed");
    ASSERT_NO_FATAL_FAILURE(stopRecording("4-no-menu"));
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("5-guide", &guide));

    // The screen showed the command echoed: it is kept as typed.
    const auto titles = stepsOf(guide, "title");
    const auto typing = std::find_if(titles.begin(), titles.end(), [](const std::string& title) {
        return title.find("echo hello from xterm") != std::string::npos;
    });
    ASSERT_NE(typing, titles.end()) << "no step types the command: " << guide.dump(2);
    const auto& step = guide.at("steps")[std::size_t(typing - titles.begin())];

    // Its picture is the terminal's window whole, with room for its frame and no more.
    ASSERT_TRUE(step.value("cropEnabled", false)) << step.dump(2);
    const auto& crop = step.at("crop");
    const double left = crop.at("x").get<double>() * screen.width();
    const double top = crop.at("y").get<double>() * screen.height();
    const double right = left + crop.at("width").get<double>() * screen.width();
    const double bottom = top + crop.at("height").get<double>() * screen.height();
    constexpr double kFrame = 40; // the window manager's border and title bar, and the margin round them
    EXPECT_LE(left, window->x + 1) << step.dump(2);
    EXPECT_LE(top, window->y + 1) << step.dump(2);
    EXPECT_GE(right, window->x + window->width - 1) << step.dump(2);
    EXPECT_GE(bottom, window->y + window->height - 1) << step.dump(2);
    EXPECT_GE(left, window->x - kFrame) << step.dump(2);
    EXPECT_GE(top, window->y - kFrame) << step.dump(2);
    EXPECT_LE(right, window->x + window->width + kFrame) << step.dump(2);
    EXPECT_LE(bottom, window->y + window->height + kFrame) << step.dump(2);
    EXPECT_EQ(step.value("appName", ""), "XTerm") << step.dump(2); // as the window list names it
}

} // namespace
} // namespace quorva::test
