// Walks through a menu bar in a GTK 3 text editor (Debian's mousepad), the
// whole road: a letter typed, File clicked and then Save As... in the menu
// that opened, the save dialog, Edit › Select All and the letter typed anew,
// saved with Ctrl+S. Each walk is one step, "Choose “File › Save As...”",
// and its picture is the screen at the choice: the menu open, the chosen
// item where the step's click box is (read back with the text recogniser),
// not the screen before File was clicked.

#include "RoadSession.h"

#include "generation/TextRecognizer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QImage>

#include <cmath>

namespace quorva::test {
namespace {

struct MenuWalkCase {
    const char* name;
    int typingDelayMs; // xdotool waits half the delay after each press and release
    Pick pick;
    Stop stop;
};

void PrintTo(const MenuWalkCase& road, std::ostream* out)
{
    *out << road.name;
}

constexpr MenuWalkCase kMenuWalkCases[] = {
    // A hand glides to each item, rests on it and holds the button a tenth of a second.
    {"PersonClicksPicksItsWindowStopsWithShortcut", 250, Pick::applicationWindow, Stop::shortcut},
    // The pointer jumps to each item and clicks at once.
    {"InstantClicksPicksEntireScreenStopsFromTrayMenu", 12, Pick::entireScreen, Stop::trayMenu},
};

class MousepadMenuRoad : public RoadSession, public ::testing::WithParamInterface<MenuWalkCase> {
protected:
    std::string caseName() const override
    {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return "MousepadMenus-" + test.substr(0, test.find('/')) + "-" + GetParam().name;
    }
    Stop stopWay() const override { return GetParam().stop; }
    int typingDelayMs() const override { return GetParam().typingDelayMs; }
    std::vector<const char*> programs() const override { return {"mousepad"}; }

    bool person() const { return GetParam().typingDelayMs >= 100; }

    static ElementQuery pad(const char* role, const std::string& name) { return {"mousepad", role, name, ""}; }

    QString applicationHome() const { return home_.path() + "/application"; }

    // The editor with a home of its own (its settings in memory), its small
    // window away from the screen's corner: its menus hang out below it.
    void startEditor()
    {
        QProcessEnvironment env = baseEnvironment();
        QDir(home_.path()).mkpath("application/config");
        env.insert("HOME", applicationHome());
        env.insert("XDG_CONFIG_HOME", applicationHome() + "/config");
        env.insert("GSETTINGS_BACKEND", "memory");
        start("mousepad", {}, env, "application.log");
        const QString window = waitForTitle("Mousepad$", 60000);
        ASSERT_FALSE(window.isEmpty()) << "mousepad showed no window";
        ASSERT_TRUE(xdotool({"windowsize", "--sync", window, "560", "260"}));
        ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "430", "210"}));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
        ASSERT_TRUE(waitForShowing(pad("menu", "File"))) << "mousepad showed no menu bar";
        pause(500);
    }

    // The pointer goes to the box as a hand moves it, across what lies between.
    static bool glideTo(const ScreenBox& box)
    {
        QString where;
        if (!xdotool({"getmouselocation", "--shell"}, &where))
            return false;
        int x = 0, y = 0;
        for (const QString& line : where.split('\n')) {
            if (line.startsWith("X="))
                x = line.mid(2).toInt();
            else if (line.startsWith("Y="))
                y = line.mid(2).toInt();
        }
        QStringList moves;
        constexpr int kSteps = 12;
        for (int i = 1; i <= kSteps; ++i)
            moves << "mousemove" << QString::number(x + (box.centreX() - x) * i / kSteps)
                  << QString::number(y + (box.centreY() - y) * i / kSteps) << "sleep" << "0.03";
        return xdotool(moves);
    }

    // Opens the menu `menu` of the bar and clicks its item `item` (the start
    // of its name: mousepad pads its items' names with blanks), as a person
    // does; where the menu's last item `last` showed goes to `lastShown`.
    void choose(const char* menu, const char* item, const char* last, ScreenBox* lastShown)
    {
        const auto title = waitForShowing(pad("menu", menu));
        ASSERT_TRUE(title) << "no menu “" << menu << "”";
        ASSERT_TRUE(person() ? clickAt(*title, "1", 100, 700) : clickAt(*title, "1", 0, 60));
        const auto shown = waitForShowing(pad("menu item", item));
        ASSERT_TRUE(shown) << "the menu “" << menu << "” did not open:\n" << describeShowing("mousepad");
        const auto lastItem = findShowing(pad("menu item", last));
        ASSERT_TRUE(lastItem) << "the menu “" << menu << "” has no item “" << last << "”";
        *lastShown = *lastItem;
        pause(person() ? 600 : 150); // a person reads the menu
        if (person()) {
            ASSERT_TRUE(glideTo(*shown));
        }
        ASSERT_TRUE(person() ? clickAt(*shown, "1", 100, 400) : clickAt(*shown, "1", 0, 60));
    }

    // What the recogniser reads in the recorded frame `index` inside `box`
    // (a rectangle of fractions of the screen), a few pixels round it included.
    std::string textInFrame(std::int64_t index, const nlohmann::json& box) const
    {
        const auto manifest = nlohmann::json::parse(readText(recording_ / "manifest.json"));
        if (index < 0 || index >= std::int64_t(manifest.at("frames").size()))
            return "(no frame " + std::to_string(index) + ")";
        const QImage frame(QString::fromStdString((recording_ / manifest.at("frames")[index].value("file", "")).string()));
        if (frame.isNull())
            return "(frame " + std::to_string(index) + " does not load)";
        const int x = int(std::lround(box.value("x", 0.0) * frame.width())) - 4;
        const int y = int(std::lround(box.value("y", 0.0) * frame.height())) - 4;
        const int width = int(std::lround(box.value("width", 0.0) * frame.width())) + 8;
        const int height = int(std::lround(box.value("height", 0.0) * frame.height())) + 8;
        auto recognizer = TextRecognizer::create();
        if (!recognizer)
            return "(no text recogniser)";
        const auto lines = recognizer->recognize(frame.copy(x, y, width, height));
        std::string text;
        for (const auto& line : lines.value_or(std::vector<RecognizedLine>{}))
            text += (text.empty() ? "" : " ") + line.text;
        return text;
    }

    // The step is shown at its choice: its frame holds `item` under its
    // click box, where the frame before the walk (at the step's own start,
    // as File was clicked) held no such thing.
    // The step's crop holds the whole menu down to its last item, shown at `last`.
    void expectShownAtTheChoice(const nlohmann::json& step, const std::string& item, const ScreenBox& last)
    {
        SCOPED_TRACE(step.value("title", ""));
        ASSERT_FALSE(step.at("annotations").empty()) << step.dump(2);
        const nlohmann::json& box = step.at("annotations")[0].at("targetRect");
        const std::string atTheChoice = textInFrame(step.value("frameIndex", std::int64_t(-1)), box);
        EXPECT_NE(atTheChoice.find(item), std::string::npos)
            << "the step's picture does not show “" << item << "” under its click box, but “" << atTheChoice
            << "” (the recording's files are in " << shots_ << ")";
        const auto manifest = nlohmann::json::parse(readText(recording_ / "manifest.json"));
        std::int64_t beforeTheWalk = -1;
        for (const auto& frame : manifest.at("frames"))
            if (frame.value("time", 0.0) < step.value("time", 0.0))
                beforeTheWalk = frame.value("index", std::int64_t(-1));
        ASSERT_GE(beforeTheWalk, 0);
        EXPECT_EQ(textInFrame(beforeTheWalk, box).find(item), std::string::npos)
            << "the menu was open already before the walk began";
        ASSERT_TRUE(step.contains("crop")) << step.dump(2);
        const nlohmann::json& crop = step.at("crop");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const double left = crop.value("x", 0.0) * screen.width(), top = crop.value("y", 0.0) * screen.height();
        const double right = left + crop.value("width", 0.0) * screen.width();
        const double bottom = top + crop.value("height", 0.0) * screen.height();
        EXPECT_TRUE(left <= last.x + 1 && top <= last.y + 1 && right >= last.x + last.width - 1
                    && bottom >= last.y + last.height - 1)
            << "the step's picture cuts the menu short: its crop " << left << "," << top << " to " << right << ","
            << bottom << " leaves out the last item at " << last.x << "," << last.y << " " << last.width << "x"
            << last.height;
    }
};

TEST_P(MousepadMenuRoad, LetterSavedThroughItsMenusBecomesMenuSteps)
{
    startQuorvaWithItsTray();
    if (HasFatalFailure())
        return;
    startEditor();
    if (HasFatalFailure())
        return;
    startRecording(GetParam().pick, "Mousepad");
    if (HasFatalFailure())
        return;

    type("Dear Ada");
    pause(500);
    ScreenBox quit, lastOfEdit;
    choose("File", "Save As...", "Quit", &quit);
    if (HasFatalFailure())
        return;
    const auto save = waitForShowing(pad("push button", "Save"));
    ASSERT_TRUE(save) << "no save dialog";
    pause(700);
    type("letter.txt");
    pause(500);
    ASSERT_TRUE(person() ? clickAt(*save, "1", 100, 700) : clickAt(*save, "1", 0, 60));
    const std::string saved = applicationHome().toStdString() + "/letter.txt";
    ASSERT_TRUE(waitFor([&] { return readText(saved) == "Dear Ada"; }, 60000))
        << "mousepad did not save the letter: “" << readText(saved) << "”";
    pause(900);

    choose("Edit", "Select All", "Preferences", &lastOfEdit);
    if (HasFatalFailure())
        return;
    pause(600);
    type("Yours, Ada");
    pause(300);
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    ASSERT_TRUE(waitFor([&] { return readText(saved) == "Yours, Ada"; }, 60000))
        << "Select All and the typing did not replace the letter, or Ctrl+S did not save it: “" << readText(saved)
        << "”";
    pause(800);

    stopRecording("3-tray-menu");
    if (HasFatalFailure())
        return;
    nlohmann::json guide;
    waitForGuide("4-guide", &guide);
    if (HasFatalFailure())
        return;

    // As a careful person writes it: each walk through the menu bar one
    // step, named by its path, as the editor names its items.
    const auto titles = stepsOf(guide, "title");
    const std::vector<std::string> expected{
        "Type “Dear Ada”",
        "Choose “File › Save As...”",
        "Type “letter.txt” in the “Name” field",
        "Click “Save”",
        "Choose “Edit › Select All”",
        "Type “Yours, Ada”",
        "Press Ctrl + S to save",
    };
    ASSERT_EQ(titles, expected) << "(the recording's files are in " << shots_ << ")";
    expectShownAtTheChoice(guide.at("steps")[1], "Save As", quit);
    expectShownAtTheChoice(guide.at("steps")[4], "Select All", lastOfEdit);
    for (const auto& reason : stepsOf(guide, "reviewReason"))
        EXPECT_EQ(reason.find("read from the screen"), std::string::npos) << reason;
    expectOnlyTheApplication(guide, "Mousepad");
}

INSTANTIATE_TEST_SUITE_P(Roads, MousepadMenuRoad, ::testing::ValuesIn(kMenuWalkCases),
                         [](const ::testing::TestParamInfo<MenuWalkCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
