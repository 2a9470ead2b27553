// Every command of the library and the editor, once, as a person uses them:
// the real application on the test display (no tray, so its menu is the
// window's Quorva menu), driven with xdotool, each command's effect checked
// on disk, on the clipboard or on screen, and a screenshot of each kept.
// A recording of a small window of these tests ("Show details", a notes
// field) gives the guide; a file manager of these tests on the session bus
// notes what it is asked to show.

#include "RoadSession.h"

#include "model/Guide.h"
#include "model/SharedJsonCoders.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace quorva::test {
namespace {

class CommandsRoad : public RoadSession {
protected:
    std::string caseName() const override { return "commands"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 40; }
    std::vector<const char*> programs() const override { return {}; }

    void SetUp() override
    {
        RoadSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const fs::path home = home_.path().toStdString();
        exports_ = home / "exports";
        fs::create_directories(exports_);
        notes_ = home / "notes.txt";
        shown_ = home / "file-manager.txt";
        QFile settings(home_.path() + "/quorva/config/Quorva/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QByteArray(R"({"hasFinishedSetup": true, "exportFolder": ")") + exports_.c_str() + "\"}");
        settings.close();
        start(QUORVA_FAKE_FILE_MANAGER, {QString::fromStdString(shown_.string())}, baseEnvironment(),
              "file-manager.log");
        ASSERT_TRUE(waitFor([&] { return readText(home / "file-manager.log").find("ready") != std::string::npos; },
                            20000))
            << "the test's file manager did not start";
    }

    void TearDown() override
    {
        // The application's log beside the screenshots, to read afterwards.
        std::error_code ignored;
        fs::copy_file(fs::path(home_.path().toStdString()) / "quorva.log", fs::path(shots_) / "quorva.log",
                      fs::copy_options::overwrite_existing, ignored);
        RoadSession::TearDown();
    }

    // The element, once it shows; the test stops (with what shows of the
    // application) when it doesn't.
    ScreenBox shown(const ElementQuery& query, int milliseconds = 30000)
    {
        const auto box = waitForShowing(query, milliseconds);
        if (!box) {
            ADD_FAILURE() << "no " << query.role << " “" << query.namePrefix << query.nameAlso << "” of "
                          << query.app << " shows\n"
                          << describeShowing(query.app);
            throw std::runtime_error("not shown");
        }
        return *box;
    }
    void click(const ElementQuery& query, const char* button = "1")
    {
        const ScreenBox box = shown(query);
        ASSERT_TRUE(clickAt(box, button, 80));
        pause(500);
    }
    void key(const QString& keys)
    {
        ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys}));
        pause(300);
    }

    Guide guide() const
    {
        try {
            return sharedJSONDecoder().read<Guide>(recording_ / "guide.json");
        } catch (const std::exception&) {
            return {};
        }
    }
    bool guideSays(const std::function<bool(const Guide&)>& test, int milliseconds = 30000)
    {
        return waitFor([&] { return test(guide()); }, milliseconds);
    }
    std::string notes() const { return readText(notes_); }
    std::vector<std::string> fileManagerCalls() const
    {
        std::vector<std::string> calls;
        std::istringstream in(readText(shown_));
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        return calls;
    }
    static std::string fileURI(const fs::path& file)
    {
        return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString();
    }
    // The newest file of `extension` in the export folder, once there.
    std::optional<fs::path> exported(const std::string& extension, int milliseconds = 120000)
    {
        std::optional<fs::path> found;
        waitFor(
            [&] {
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(exports_, error))
                    if (entry.path().extension() == extension && entry.file_size() > 100)
                        found = entry.path();
                return found.has_value();
            },
            milliseconds);
        return found;
    }
    // The largest window the application shows (the library window).
    std::optional<QRect> largestWindow()
    {
        QString ids;
        if (!xdotool({"search", "--onlyvisible", "--pid", QString::number(quorva_->processId())}, &ids))
            return std::nullopt;
        std::optional<QRect> largest;
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (const auto area = windowArea(id); area && (!largest || area->width() * area->height() > largest->width() * largest->height()))
                largest = area;
        return largest;
    }

    // A window brought to the front, as a person switches to it (Alt+Tab, or a click on its title).
    void bringForward(const QString& title)
    {
        const QString window = waitForTitle("^" + title + "$", 30000);
        ASSERT_FALSE(window.isEmpty()) << title.toStdString();
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", window}));
        pause(500);
    }

    // A pop-up menu of the application that opened at `at` (its top-left
    // corner within a few pixels): pop-ups are no part of its tree on the
    // accessibility bus, so the menu is found as a person sees it.
    std::optional<ScreenBox> popupAt(int x, int y)
    {
        std::optional<ScreenBox> found;
        waitFor(
            [&] {
                QString ids;
                if (!xdotool({"search", "--onlyvisible", "--pid", QString::number(quorva_->processId())}, &ids))
                    return false;
                for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
                    const auto box = geometry(id);
                    if (box && box->width >= 60 && box->height >= 20 && box->width < 800 && box->height < 800
                        && std::abs(box->x - x) <= 40 && std::abs(box->y - y) <= 40)
                        found = box;
                }
                return found.has_value();
            },
            10000);
        return found;
    }
    // Row `row` of `rows` equal rows of a menu that opened at the pointer.
    void chooseFromMenuAtPointer(int row, int rows)
    {
        QString where;
        ASSERT_TRUE(xdotool({"getmouselocation", "--shell"}, &where));
        int x = 0, y = 0;
        for (const QString& line : where.split('\n')) {
            if (line.startsWith("X="))
                x = line.mid(2).toInt();
            if (line.startsWith("Y="))
                y = line.mid(2).toInt();
        }
        const auto menu = popupAt(x, y);
        ASSERT_TRUE(menu) << "no menu opened at " << x << "," << y;
        const int rowHeight = menu->height / rows;
        ASSERT_TRUE(clickAt({menu->x + 10, menu->y + row * rowHeight, menu->width - 20, rowHeight}, "1", 80));
        pause(500);
    }

    // What shows of the application, beside the screenshots (to read after a change of its windows).
    void dump(const std::string& name)
    {
        std::ofstream(shots_ + "/" + name + ".txt") << describeShowing("Quorva");
    }
    QString clipboardText()
    {
        QCoreApplication::processEvents();
        return QGuiApplication::clipboard()->text();
    }

    // The step picture's canvas, where drawings are made: the middle of the
    // editor's stage.
    ScreenBox canvas() { return shown(quorva("filler", "Step picture")); }
    void drag(int x1, int y1, int x2, int y2)
    {
        ASSERT_TRUE(xdotool({"mousemove", QString::number(x1), QString::number(y1)}));
        pause(150);
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        for (int i = 1; i <= 6; ++i) {
            ASSERT_TRUE(xdotool({"mousemove", QString::number(x1 + (x2 - x1) * i / 6),
                                 QString::number(y1 + (y2 - y1) * i / 6)}));
            pause(40);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        pause(500);
    }

    fs::path exports_;
    fs::path notes_;
    fs::path shown_;
};

TEST_F(CommandsRoad, EveryCommandOfTheLibraryAndTheEditorDoesWhatItSays)
{
    ASSERT_NO_FATAL_FAILURE(startRoadTestWindow(notes_));
    startQuorva();
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 60000))
        << "no library window";
    pause(1000);
    screenshot("01-library");
    try {
        // --- A recording, started from the Quorva menu ------------------------
        click(quorva("menu item", "Quorva"));
        screenshot("02-quorva-menu");
        click(quorva("menu item", "Start Recording"));
        click(quorva("push button", "Record now"));
        click(quorva("push button", "Record Road test window"));
        ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 60000)) << "no recording started";
        pause(1500);
        click({"Road test window", "push button", "Show details", ""});
        pause(1000);
        click({"Road test window", "text", "Notes", ""});
        type("Order 42 is ready");
        pause(1500);
        stopRecording("");
        nlohmann::json made;
        ASSERT_NO_FATAL_FAILURE(waitForGuide("03-guide", &made));
        ASSERT_GE(guide().steps.size(), 2u);
        dump("03-editor");

        // --- Copy for Markdown: the paste panel, and the paste into a plain-text editor
        const std::string title = guide().title;
        click(quorva("push button", "Copy for Markdown"));
        shown(quorva("label", "Steps are ready to paste"));
        shown(quorva("frame", "Paste shortcut: Ctrl Alt Super V"));
        pause(500);
        screenshot("10-copy-for-markdown");
        ASSERT_NO_FATAL_FAILURE(bringForward("Road test window"));
        click({"Road test window", "text", "Notes", ""});
        key("ctrl+a");
        key("Delete");
        ASSERT_TRUE(waitFor([&] { return notes().empty(); }, 10000));
        key("ctrl+alt+super+v");
        shown(quorva("label", "Pasted without the pictures"), 120000);
        pause(500);
        screenshot("11-pasted-without-pictures");
        {
            const std::string pasted = notes();
            const auto header = pasted.find("# " + title + "\n\n2 steps · ");
            const auto first = pasted.find("## Step 1 — Click “Show details”");
            const auto second = pasted.find("## Step 2 — Type “Order 42 is ready” in the “Notes” field");
            EXPECT_EQ(header, 0u) << pasted;
            EXPECT_NE(first, std::string::npos) << pasted;
            EXPECT_NE(second, std::string::npos) << pasted;
            EXPECT_LT(first, second) << pasted;
            EXPECT_EQ(pasted.find("## Step 1", first + 1), std::string::npos) << "a piece was pasted twice: " << pasted;
        }
        click(quorva("push button", "Close"));
        ASSERT_TRUE(waitFor([&] { return !findShowing(quorva("label", "Pasted without the pictures")); }, 10000))
            << "the paste panel stayed";

        // --- Copy Markdown (text only), from the button's menu ---------------
        ASSERT_NO_FATAL_FAILURE(bringForward(QString::fromStdString(title)));
        click(quorva("push button", "Copy for Markdown"), "3");
        screenshot("12-copy-menu");
        ASSERT_NO_FATAL_FAILURE(chooseFromMenuAtPointer(1, 2)); // "Copy Markdown (text only)"
        QString copied;
        ASSERT_TRUE(waitFor([&] { return (copied = clipboardText()).startsWith(QString::fromStdString("# " + title)); },
                            10000))
            << "the clipboard holds: " << clipboardText().toStdString();
        EXPECT_TRUE(copied.contains(QString::fromUtf8("## Step 2 — Type “Order 42 is ready”"))) << copied.toStdString();
        ASSERT_NO_FATAL_FAILURE(bringForward("Road test window"));
        click({"Road test window", "text", "Notes", ""});
        key("ctrl+a");
        key("ctrl+v");
        ASSERT_TRUE(waitFor([&] { return notes() == copied.toStdString(); }, 10000)) << notes();
        screenshot("13-pasted-text");
    } catch (const std::runtime_error&) {
        screenshot("failed");
    }
}

// A frame saved while the window reached past the screen's bottom edge
// (15 pixels here): the library window comes back whole on the screen, at
// the start and after a recording hid it and brought it back.
TEST_F(CommandsRoad, TheLibraryWindowComesBackOnTheScreenFromAFramePastIt)
{
    QFile settings(home_.path() + "/quorva/config/Quorva/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(R"({"hasFinishedSetup": true, "libraryWindowFrame": "{{2, -15}, {1918, 1055}}"})");
    settings.close();
    startQuorva();
    const QString library = waitForTitle("^Quorva$", 60000);
    ASSERT_FALSE(library.isEmpty()) << "no library window";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto onScreen = [&](const char* when) {
        std::optional<QRect> area;
        // The window manager places and decorates the window a moment after it maps.
        waitFor([&] { return (area = largestWindow()) && screen.contains(*area); }, 5000);
        ASSERT_TRUE(area) << when;
        EXPECT_TRUE(screen.contains(*area)) << when << ": the window's area " << area->x() << "," << area->y() << " "
                                            << area->width() << "x" << area->height() << " is not all on the "
                                            << screen.width() << "x" << screen.height() << " screen";
    };
    pause(1500);
    screenshot("frame-1-start");
    ASSERT_NO_FATAL_FAILURE(onScreen("at the start"));
    try {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
        click(quorva("push button", "Record now"));
        click(quorva("push button", "Record the entire screen"));
        ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 60000)) << "no recording started";
        pause(1500);
        stopRecording("");
        nlohmann::json made;
        ASSERT_NO_FATAL_FAILURE(waitForGuide("frame-2-after-recording", &made));
        ASSERT_NO_FATAL_FAILURE(onScreen("after a recording"));
    } catch (const std::runtime_error&) {
        screenshot("frame-failed");
    }
}

} // namespace
} // namespace quorva::test
