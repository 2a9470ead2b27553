// Every command of the library and the editor, once, as a person uses them:
// the real application on the test display (no tray, so its menu is the
// window's Quorva menu), driven with xdotool, each command's effect checked
// on disk, on the clipboard or on screen, and a screenshot of each kept.
// A recording of a small window of these tests ("Show details", a notes
// field) gives the guide; a file manager of these tests on the session bus
// notes what it is asked to show.
//
// The editor: Copy for Markdown with its panel and its paste into a
// plain-text editor, Copy Markdown (text only), the rename pencil, every
// drawing tool and the colour menu, the Edit menu (Undo, Redo, Rename
// Guide), Preview, Download with its reveal, the More menu (Recording
// Details…, Regenerate Guide…), Help, the add-step menu (result screenshot,
// recorded frames, uploaded images, a new shot) and back to All Guides. The
// library: a guide's More actions (Rename…, Move to, Share…, Open Editor,
// Delete…) and its Export… button, a new folder, the sidebar button, Cloud
// storage, Help, the search field, Settings and New recording. The Quorva
// menu: Start Recording, Pinned Guides…, Open Quorva… and Quit Quorva.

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
    // What follows a click or a key waits for its effect itself: the rest
    // after it is only the time a person's next movement takes.
    void click(const ElementQuery& query, const char* button = "1")
    {
        const ScreenBox box = shown(query);
        ASSERT_TRUE(clickAt(box, button, 80));
        pause(200);
    }
    // A click that gives `field` the keys, once it has them.
    void clickInto(const ElementQuery& target, ElementQuery field)
    {
        click(target);
        field.focused = true;
        shown(field, 10000);
    }
    void clickInto(const ElementQuery& field) { clickInto(field, field); }
    void key(const QString& keys)
    {
        ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys}));
        pause(150);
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

    // The windows of the application that show.
    QStringList shownWindows()
    {
        QString ids;
        if (!xdotool({"search", "--onlyvisible", "--pid", QString::number(quorva_->processId())}, &ids))
            return {};
        return ids.split('\n', Qt::SkipEmptyParts);
    }
    // The pop-up menu `open` opens: a window of the application that did
    // not show before, once mapped.
    QString menuOpenedBy(const std::function<void()>& open)
    {
        const QStringList before = shownWindows();
        open();
        QString menu;
        waitFor(
            [&] {
                for (const QString& id : shownWindows())
                    if (!before.contains(id))
                        menu = id;
                return !menu.isEmpty();
            },
            10000);
        pause(150); // the menu takes the keys once shown
        return menu;
    }
    // A chosen menu item's menu closes.
    void menuCloses(const QString& menu)
    {
        EXPECT_TRUE(waitFor([&] { return !shownWindows().contains(menu); }, 10000)) << "the menu stayed open";
        pause(200);
    }
    // `keys` in the menu `open` opens (its screenshot `shot`), then Return.
    void chooseWithKeys(const std::function<void()>& open, const std::vector<const char*>& keys,
                        const char* shot = nullptr)
    {
        const QString menu = menuOpenedBy(open);
        ASSERT_FALSE(menu.isEmpty()) << "no menu opened";
        if (shot)
            screenshot(shot);
        for (const char* step : keys)
            ASSERT_TRUE(xdotool({"key", step}));
        pause(100);
        ASSERT_TRUE(xdotool({"key", "Return"}));
        menuCloses(menu);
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

    // A menu opened by a click on `opener` (a menu bar's entry, a button
    // with a menu): its `row`th enabled item (from 0) chosen with the keys a
    // person uses in a menu. Pop-up menus are no part of the application's
    // tree on the accessibility bus, so the item is reached by its place.
    void chooseFromMenu(const ElementQuery& opener, int row, const char* shot = nullptr)
    {
        const std::vector<const char*> downs(std::size_t(row + 1), "Down");
        ASSERT_NO_FATAL_FAILURE(chooseWithKeys([&] { click(opener); }, downs, shot));
    }

    // A dialog of the application closed with one of its buttons; it goes.
    void closeDialog(const char* dialog, const char* button)
    {
        click(quorva("push button", button));
        ASSERT_TRUE(waitFor([&] { return !findShowing(quorva("dialog", dialog)); }, 10000)) << dialog << " stayed";
    }

    // The drawings of the guide's step `index`.
    std::vector<UserAnnotation> drawings(std::size_t index = 0) const
    {
        const Guide g = guide();
        return index < g.steps.size() ? g.steps[index].userAnnotations : std::vector<UserAnnotation>{};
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
        pause(200);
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
        clickInto({"Road test window", "text", "Notes", ""});
        type("Order 42 is ready");
        pause(1500);
        stopRecording("");
        nlohmann::json written;
        ASSERT_NO_FATAL_FAILURE(waitForGuide("03-guide", &written));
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
        clickInto({"Road test window", "text", "Notes", ""});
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
        clickInto({"Road test window", "text", "Notes", ""});
        key("ctrl+a");
        key("ctrl+v");
        ASSERT_TRUE(waitFor([&] { return notes() == copied.toStdString(); }, 10000)) << notes();
        screenshot("13-pasted-text");

        // --- Rename with the toolbar's pencil --------------------------------
        ASSERT_NO_FATAL_FAILURE(bringForward(QString::fromStdString(title)));
        clickInto(quorva("push button", "Rename guide"), quorva("text", "Guide title"));
        key("ctrl+a");
        type("Checkout for new staff");
        key("Return");
        EXPECT_TRUE(guideSays([](const Guide& g) { return g.title == "Checkout for new staff"; })) << guide().title;
        screenshot("20-renamed");

        // --- The drawing tools: one drawing each on the first step's picture --
        using Kind = UserAnnotation::Kind;
        const ScreenBox area = shown(quorva("filler", "Annotation canvas"));
        struct Tool {
            const char* name;
            Kind kind;
        };
        const Tool tools[] = {{"Arrow", Kind::arrow},   {"Rectangle", Kind::box}, {"Ellipse", Kind::circle},
                              {"Text", Kind::text},     {"Counter", Kind::stepMarker},
                              {"Hide (pixelate an area)", Kind::redact}, {"Freehand", Kind::freehand}};
        std::size_t made = drawings().size();
        int row = 0;
        for (const Tool& tool : tools) {
            SCOPED_TRACE(tool.name);
            click(quorva("check box", tool.name));
            const int x = area.x + area.width / 8 + (row % 4) * area.width / 5;
            const int y = area.y + area.height / 5 + (row / 4) * area.height / 3;
            ++row;
            if (tool.kind == Kind::text || tool.kind == Kind::stepMarker) {
                ASSERT_TRUE(clickAt({x, y, 1, 1}, "1", 80));
                pause(400);
                if (tool.kind == Kind::text) {
                    type("Check this");
                    key("Return");
                }
            } else {
                ASSERT_NO_FATAL_FAILURE(drag(x, y, x + area.width / 8, y + area.height / 8));
            }
            ASSERT_TRUE(guideSays([&](const Guide&) { return drawings().size() == made + 1; }))
                << drawings().size() << " drawings";
            EXPECT_EQ(drawings().back().kind, tool.kind);
            ++made;
        }
        screenshot("21-drawings");
        // The colour menu: red, then a rectangle in red.
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("push button", "Annotation colour: "), 1, "22-colour-menu"));
        shown(quorva("push button", "Annotation colour: Red"));
        click(quorva("check box", "Rectangle"));
        ASSERT_NO_FATAL_FAILURE(drag(area.x + area.width / 2, area.y + area.height * 3 / 4, area.x + area.width * 5 / 8,
                                     area.y + area.height * 7 / 8));
        ASSERT_TRUE(guideSays([&](const Guide&) { return drawings().size() == made + 1; }));
        EXPECT_EQ(drawings().back().color, AnnotationColor::red);
        ++made;

        // --- The Edit menu: Undo, Redo, Rename Guide -------------------------
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("menu item", "Edit"), 0, "23-edit-menu")); // Undo
        EXPECT_TRUE(guideSays([&](const Guide&) { return drawings().size() == made - 1; })) << "Undo";
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("menu item", "Edit"), 1)); // Redo
        EXPECT_TRUE(guideSays([&](const Guide&) { return drawings().size() == made; })) << "Redo";
        // (Redo is off now, with nothing left to redo: Rename Guide is the second item a key reaches.)
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("menu item", "Edit"), 1)); // Rename Guide
        EXPECT_TRUE(waitForShowing([] {
            ElementQuery q = quorva("text", "Guide title");
            q.focused = true;
            return q;
        }(), 10000))
            << "Rename Guide puts the keys into the title";
        EXPECT_EQ(drawings().size(), made) << "the menu did what it should not";
        key("Escape");

        // --- Preview ---------------------------------------------------------
        click(quorva("push button", "Preview"));
        shown(quorva("dialog", "Preview"));
        pause(800);
        screenshot("24-preview");
        ASSERT_NO_FATAL_FAILURE(closeDialog("Preview", "Done"));

        // --- Download: a PDF, shown selected in the file manager -------------
        click(quorva("push button", "Download"));
        click(quorva("check box", "PDF document"));
        click(quorva("push button", "", "Download PDF"));
        const auto pdf = exported(".pdf");
        ASSERT_TRUE(pdf) << "no PDF was exported";
        EXPECT_EQ(readText(*pdf).rfind("%PDF", 0), 0u);
        ASSERT_TRUE(waitFor([&] { return !fileManagerCalls().empty(); }, 10000)) << "nothing was shown in the file manager";
        EXPECT_EQ(fileManagerCalls(), (std::vector<std::string>{"ShowItems " + fileURI(*pdf)}))
            << "the export shows its file selected, and nothing else";
        screenshot("25-exported");

        // --- The More menu: Recording Details…, Regenerate Guide… -----------
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("push button", "⋯"), 0, "26-more-menu")); // Recording Details…
        shown(quorva("dialog", "Recording details"));
        pause(800);
        screenshot("27-recording-details");
        ASSERT_NO_FATAL_FAILURE(closeDialog("Recording details", "Done"));
        const Date before = guide().createdAt;
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("push button", "⋯"), 1)); // Regenerate Guide…
        click(quorva("push button", "Regenerate"));
        EXPECT_TRUE(guideSays([&](const Guide& g) { return g.createdAt != before && !g.steps.empty(); }, 120000))
            << "the guide was not made again";
        const auto again = waitForShowing(quorva("push button", "Preview"), 120000);
        EXPECT_TRUE(again) << "the editor did not show the guide again";
        EXPECT_FALSE(findShowing(quorva("label", "Couldn't generate the guide"))) << "generation failed";
        EXPECT_EQ(guide().title, "Checkout for new staff") << "the user's title goes";
        EXPECT_TRUE(drawings().empty()) << "a guide made again starts without the drawings";
        screenshot("28-regenerated");

        // --- Help -------------------------------------------------------------
        click(quorva("push button", "?"));
        shown(quorva("dialog", "Report an issue"));
        pause(500);
        screenshot("29-help");
        ASSERT_NO_FATAL_FAILURE(closeDialog("Report an issue", "Cancel"));

        // --- The add-step menu -------------------------------------------------
        const std::size_t steps = guide().steps.size();
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("push button", "Add step"), 3, "30-add-step-menu"));
        EXPECT_TRUE(guideSays([&](const Guide& g) { return g.steps.size() == steps + 1; }))
            << "Add result screenshot added no step";
        screenshot("31-result-step");
        // (The result step is there now: its item is off, and the first three are the ones a key reaches.)
        // Add from recorded frames: one frame the guide doesn't show yet.
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("push button", "Add step"), 1));
        shown(quorva("dialog", "Add from recorded frames"));
        pause(800);
        dump("32-frame-picker");
        click(quorva("push button", "Frame at 0:00"));
        screenshot("32-frame-picker");
        click(quorva("push button", "Add 1 step"));
        EXPECT_TRUE(guideSays([&](const Guide& g) { return g.steps.size() == steps + 2; }))
            << "Add from recorded frames added no step";
        // Upload images: a picture of this computer's.
        {
            QImage picture(640, 400, QImage::Format_RGB32);
            picture.fill(QColor(0x2b, 0x6c, 0xb0));
            ASSERT_TRUE(picture.save(home_.path() + "/upload.png"));
        }
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("push button", "Add step"), 2));
        shown(quorva("dialog", "Upload images"));
        pause(500);
        type(home_.path() + "/upload.png");
        key("Return");
        EXPECT_TRUE(guideSays([&](const Guide& g) {
            return g.steps.size() == steps + 3
                   && std::any_of(g.steps.begin(), g.steps.end(), [](const Step& s) { return s.imageFile.has_value(); });
        })) << "Upload images added no step";
        screenshot("33-uploaded");
        // Capture new shot: a short recording, its step added to this guide.
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("push button", "Add step"), 0));
        if (const auto recordNow = waitForShowing(quorva("push button", "Record now"), 3000)) {
            ASSERT_TRUE(clickAt(*recordNow, "1", 80));
        }
        click(quorva("push button", "Record Road test window"));
        pause(1500);
        click({"Road test window", "push button", "Show details", ""});
        pause(1500);
        stopRecording("");
        EXPECT_TRUE(guideSays([&](const Guide& g) { return g.steps.size() > steps + 3; }, 120000))
            << "the new shot added no step";
        EXPECT_TRUE(waitFor([&] { return recordings().size() == 1; }, 60000))
            << "the new shot's recording was not merged into the guide's";
        shown(quorva("push button", "Preview"), 60000);
        screenshot("34-new-shot");

        click(quorva("push button", "‹ All Guides"));
        const std::string guideTitle = guide().title;
        shown(quorva("list item", guideTitle));
        screenshot("41-library");

        // --- The library: a guide's More actions menu -------------------------
        // The row's buttons at its right end: More actions, and Export… beside it.
        const auto rowButton = [&](int fromRight) {
            const ScreenBox row = shown(quorva("list item", guide().title));
            return ScreenBox{row.x + row.width - 14 - 16 - fromRight * 34 - 1, row.centreY() - 1, 2, 2};
        };
        const auto rowMenu = [&](int item, const char* shot = nullptr) {
            const std::vector<const char*> downs(std::size_t(item + 1), "Down");
            ASSERT_NO_FATAL_FAILURE(chooseWithKeys([&] { ASSERT_TRUE(clickAt(rowButton(0), "1", 80)); }, downs, shot));
        };
        // Rename…
        ASSERT_NO_FATAL_FAILURE(rowMenu(1, "42-guide-menu"));
        shown(quorva("dialog", "Rename guide"));
        key("ctrl+a");
        type("Checkout guide");
        click(quorva("push button", "Rename"));
        EXPECT_TRUE(guideSays([](const Guide& g) { return g.title == "Checkout guide"; })) << guide().title;
        shown(quorva("list item", "Checkout guide"));
        // A folder, then Move to › the folder.
        click(quorva("push button", "New folder"));
        shown(quorva("dialog", "New Folder"));
        type("Onboarding");
        click(quorva("push button", "Create"));
        shown(quorva("push button", "Onboarding"));
        click(quorva("push button", "Collections")); // a new folder opens empty: back to every guide
        {
            // Move to › Onboarding: the submenu opens with Right.
            const QString menu = menuOpenedBy([&] { ASSERT_TRUE(clickAt(rowButton(0), "1", 80)); });
            ASSERT_FALSE(menu.isEmpty()) << "no menu opened";
            for (const char* step : {"Down", "Down", "Down", "Down", "Right", "Down", "Return"}) {
                ASSERT_TRUE(xdotool({"key", step}));
                if (std::string(step) == "Right")
                    pause(300); // the submenu opens
            }
            menuCloses(menu);
        }
        // The folder lists the guide now.
        click(quorva("push button", "Onboarding"));
        shown(quorva("list item", "Checkout guide"));
        shown(quorva("label", "1 guide"));
        screenshot("43-in-the-folder");
        click(quorva("push button", "Collections"));
        // Share…: the PDF, and what can be done with it; nothing opens by itself.
        const auto callsBefore = fileManagerCalls().size();
        ASSERT_NO_FATAL_FAILURE(rowMenu(2));
        shown(quorva("label", "“Checkout guide.pdf” is ready to share"), 60000);
        screenshot("44-share");
        EXPECT_EQ(fileManagerCalls().size(), callsBefore) << "Share… showed the PDF before it was asked to";
        click(quorva("push button", "Copy PDF"));
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::processEvents();
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasUrls() && data->urls().value(0).toLocalFile().endsWith("Checkout guide.pdf");
        }, 10000)) << "the shared PDF is not on the clipboard";
        const std::string shared = QGuiApplication::clipboard()->mimeData()->urls().value(0).toLocalFile().toStdString();
        EXPECT_EQ(readText(shared).rfind("%PDF", 0), 0u);
        click(quorva("push button", "Show in Files"));
        ASSERT_TRUE(waitFor([&] { return fileManagerCalls().size() == callsBefore + 1; }, 10000));
        EXPECT_EQ(fileManagerCalls().back(), "ShowItems " + fileURI(shared));
        click(quorva("push button", "Done"));
        // Export… of the row: the export sheet.
        ASSERT_TRUE(clickAt(rowButton(1), "1", 80));
        shown(quorva("dialog", "Export"));
        screenshot("45-export-sheet");
        ASSERT_NO_FATAL_FAILURE(closeDialog("Export", "Close"));
        // Open Editor, and back.
        ASSERT_NO_FATAL_FAILURE(rowMenu(0));
        shown(quorva("push button", "Preview"));
        click(quorva("push button", "‹ All Guides"));
        shown(quorva("list item", "Checkout guide"));

        // --- The library's own buttons ----------------------------------------
        click(quorva("push button", "☰")); // the sidebar goes
        EXPECT_TRUE(waitFor([&] { return !findShowing(quorva("push button", "Settings")); }, 10000))
            << "the sidebar stayed";
        screenshot("46-no-sidebar");
        click(quorva("push button", "☰"));
        shown(quorva("push button", "Settings"));
        click(quorva("push button", "Cloud storage"));
        shown(quorva("dialog", "Cloud storage"));
        screenshot("47-cloud-storage");
        ASSERT_NO_FATAL_FAILURE(closeDialog("Cloud storage", "Close"));
        click(quorva("push button", "Help"));
        shown(quorva("dialog", "Report an issue"));
        ASSERT_NO_FATAL_FAILURE(closeDialog("Report an issue", "Cancel"));
        clickInto(quorva("text", "Search guides"));
        type("zzz");
        EXPECT_TRUE(waitFor([&] { return !findShowing(quorva("list item", "Checkout guide")); }, 10000))
            << "the search kept a guide it does not match";
        key("ctrl+a");
        type("Checkout");
        shown(quorva("list item", "Checkout guide"));
        key("ctrl+a");
        key("BackSpace");
        click(quorva("push button", "Settings"));
        shown(quorva("push button", "‹  Back to Home"));
        screenshot("48-settings");
        click(quorva("push button", "‹  Back to Home"));
        shown(quorva("list item", "Checkout guide"));
        // New recording: the picker, cancelled.
        click(quorva("push button", "New recording"));
        // The question about the missing models was answered once already:
        // it is asked again only when their state has changed.
        if (const auto recordNow = waitForShowing(quorva("push button", "Record now"), 3000)) {
            ASSERT_TRUE(clickAt(*recordNow, "1", 80));
        }
        shown(quorva("push button", "Record the entire screen"));
        screenshot("49-picker");
        click(quorva("push button", "Cancel"));
        ASSERT_TRUE(waitFor([&] { return !findShowing(quorva("push button", "Record the entire screen")); }, 10000));
        EXPECT_EQ(recordings().size(), 1u) << "a cancelled picker recorded";

        // --- Delete… -------------------------------------------------------------
        ASSERT_NO_FATAL_FAILURE(rowMenu(4));
        click(quorva("push button", "Move to Trash"));
        EXPECT_TRUE(waitFor([&] { return recordings().empty(); }, 10000)) << "the recording is still there";
        EXPECT_TRUE(waitFor([&] { return !findShowing(quorva("list item", "Checkout guide")); }, 10000));
        std::error_code error;
        EXPECT_TRUE(fs::exists(fs::path(home_.path().toStdString()) / "quorva/data/Trash/files" / recording_.filename(),
                               error))
            << "the recording is not in the Trash";
        screenshot("50-deleted");

        // --- The Quorva menu: Pinned Guides…, Open Quorva…, Quit Quorva --------
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("menu item", "Quorva"), 2, "51-quorva-menu")); // Pinned Guides…
        const QString pins = waitForTitle("^Pinned Guides$", 20000);
        EXPECT_FALSE(pins.isEmpty()) << "the pinned-guides window did not open";
        screenshot("52-pinned-guides");
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", pins}));
        key("ctrl+w");
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("menu item", "Quorva"), 1)); // Open Quorva…
        shown(quorva("push button", "New recording"));
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(quorva("menu item", "Quorva"), 3)); // Quit Quorva
        EXPECT_TRUE(quorva_->waitForFinished(20000)) << "Quit Quorva did not end the application";
        EXPECT_EQ(quorva_->exitStatus(), QProcess::NormalExit);
    } catch (const std::runtime_error&) {
        screenshot("failed");
    }
}

// The question about the missing models, asked at the recording shortcut,
// then covered by the library window a person clicked: New Recording in the
// library brings the question back to the front (it did nothing a person
// could see), and it still records.
TEST_F(CommandsRoad, TheCoveredModelsQuestionComesBackToTheFrontAtNewRecording)
{
    startQuorva();
    const QString library = waitForTitle("^Quorva$", 60000);
    ASSERT_FALSE(library.isEmpty()) << "no library window";
    pause(1000);
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
    const ScreenBox recordNow = shown(quorva("push button", "Record now"));
    // The question's window: the one under its button.
    QString question;
    ASSERT_TRUE(waitFor([&] {
        return xdotool({"getactivewindow"}, &question) && windowArea(question.trimmed())
               && windowArea(question.trimmed())->contains(QPoint(int(recordNow.x), int(recordNow.y)));
    }, 10000)) << "the question did not take the front";
    question = question.trimmed();
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", library}));
    QString active;
    ASSERT_TRUE(waitFor([&] { return xdotool({"getactivewindow"}, &active) && active.trimmed() == library; }, 10000));
    pause(500);
    screenshot("question-1-covered");
    try {
        click(quorva("push button", "New recording"));
        EXPECT_TRUE(waitFor([&] { return xdotool({"getactivewindow"}, &active) && active.trimmed() == question; }, 10000))
            << "New recording left the question behind the library";
        pause(300);
        screenshot("question-2-in-front");
        click(quorva("push button", "Record now"));
        click(quorva("push button", "Record the entire screen"));
        EXPECT_TRUE(waitFor([&] { return !recordings().empty(); }, 60000)) << "no recording started";
        pause(1000);
        stopRecording("");
    } catch (const std::runtime_error&) {
        screenshot("question-failed");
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
