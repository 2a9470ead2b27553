// The library window as a person uses it, on the test display: a library of
// twelve recordings in two folders is searched, two guides are checked with
// Ctrl-click and dragged onto a folder, one is renamed from its menu, one is
// deleted to the Trash and one is opened. Screenshots of the library and of
// the empty library are written for a look and checked for their parts.

#include "app/AppFakes.h"

#include "app/LibraryWiring.h"
#include "app/Trash.h"
#include "library/EmptyGuidesIllustration.h"
#include "library/EmptyLibraryView.h"
#include "library/FolderRow.h"
#include "library/GuideTableView.h"
#include "library/GuideThumbnail.h"
#include "library/HomeSidebar.h"
#include "library/HomeView.h"
#include "model/FolderStore.h"
#include "support/TempDir.h"
#include "support/Xdotool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace quorva::test {
namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

void settle(int milliseconds = 250)
{
    waitFor([] { return false; }, milliseconds);
}

// Runs xdotool with these arguments and lets the events arrive.
void xdo(const QStringList& arguments)
{
    ASSERT_TRUE(runXdotoolServingEvents(arguments)) << arguments.join(' ').toStdString();
    settle();
}

QStringList at(const QWidget* widget, QPoint point)
{
    const QPoint global = widget->mapToGlobal(point);
    return {"mousemove", QString::number(global.x()), QString::number(global.y())};
}

QStringList centre(const QWidget* widget)
{
    return at(widget, widget->rect().center());
}

fs::path shotFolder()
{
    const char* chosen = std::getenv("QUORVA_SCREENSHOT_DIR");
    const fs::path folder = chosen ? fs::path(chosen) : fs::temp_directory_path() / "quorva-library-shots";
    fs::create_directories(folder);
    return folder;
}

// A recording with a written guide, a real picture as its first frame,
// made `hoursAgo` before now.
Uuid addRecording(AppHarness& h, const std::string& title, const std::string& app, int hoursAgo, QColor colour)
{
    const Uuid id = Uuid::random();
    RecordingManifest manifest = writeRecording(h.store, id, false, 2, 65.0 + hoursAgo);
    manifest.createdAt = quorva::wholeSeconds(quorva::now()) - std::chrono::hours(hoursAgo);
    sharedJSONEncoder().write(manifest, h.store.folderFor(id) / RecordingFiles::manifest);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(colour);
    const fs::path frame = h.store.folderFor(id) / manifest.frames.front().file;
    EXPECT_TRUE(picture.save(QString::fromStdString(frame.string()), "JPEG"));
    Step step = draftStep("Click Save");
    step.appName = app;
    Step second = draftStep("Click Close", 1);
    second.appName = app;
    sharedJSONEncoder().write(makeGuide(id, {step, second}, title), h.store.folderFor(id) / RecordingFiles::guide);
    return id;
}

struct LibraryDesktop : ::testing::Test {
    void SetUp() override
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "quorva_library_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        if (QGuiApplication::platformName() != "xcb" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "Needs the X test display (run under desktop-run with QT_QPA_PLATFORM=xcb).";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
    }

    std::unique_ptr<QWidget> showLibrary(AppState& app, AppLibraryHost& host)
    {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle("Quorva library test");
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new HomeView(host, {}, window.get());
        layout->addWidget(view);
        QObject::connect(&app, &AppState::changed, view, [this] { view->refresh(); });
        window->resize(1280, 800);
        window->move(40, 40);
        window->show();
        window->raise();
        window->activateWindow();
        EXPECT_TRUE(waitFor([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60000));
        settle(400);
        return window;
    }

    TempDir dir;
    HomeView* view = nullptr;
};

TEST_F(LibraryDesktop, SearchCheckDragRenameDeleteAndOpen)
{
    AppHarness h(dir.path());
    FreedesktopTrash trash(dir.path() / "data");
    h.trashOverride = &trash;
    const std::vector<std::tuple<std::string, std::string, QColor>> fixtures{
        {"Pay an invoice", "Accounts", QColor(0x33, 0x66, 0xCC)},    {"Export invoices", "Accounts", QColor(0x2E, 0x8B, 0x57)},
        {"Book a meeting room", "Calendar", QColor(0xCC, 0x66, 0x33)}, {"Share a folder", "Files", QColor(0x88, 0x44, 0xAA)},
        {"Set up the printer", "Settings", QColor(0x44, 0x99, 0x99)},  {"Send the weekly report", "Mail", QColor(0xAA, 0x33, 0x55)},
        {"Add a contact", "Contacts", QColor(0x55, 0x77, 0x22)},       {"Change the wallpaper", "Settings", QColor(0x22, 0x55, 0x99)},
        {"Rename a file", "Files", QColor(0x99, 0x66, 0x22)},         {"Create a budget sheet", "Sheets", QColor(0x11, 0x88, 0x44)},
        {"Reply to a ticket", "Mail", QColor(0x66, 0x33, 0x99)},      {"Archive old mail", "Mail", QColor(0x77, 0x77, 0x33)}};
    std::vector<Uuid> ids;
    for (std::size_t i = 0; i < fixtures.size(); ++i)
        ids.push_back(addRecording(h, std::get<0>(fixtures[i]), std::get<1>(fixtures[i]), int(i) * 5, std::get<2>(fixtures[i])));
    auto app = h.make();
    app->finishSetup();
    ASSERT_EQ(app->sessions().size(), 12u);
    FolderStore& folders = app->folders();
    const Uuid finance = folders.createFolder("Finance", FolderIcon::billing).id;
    const Uuid office = folders.createFolder("Office", FolderIcon::briefcase).id;
    folders.assign({ids[0], ids[1], ids[9]}, finance);
    folders.assign({ids[2], ids[4], ids[5]}, office);

    AppLibraryHost host(*app, h.defaults);
    auto window = showLibrary(*app, host);
    GuideTableView* table = view->table();
    ASSERT_EQ(table->sessions().size(), 12u);
    // Thumbnails decode off the interface thread; wait for them, then look.
    view->thumbnails().waitForDone();
    settle(300);
    const fs::path libraryShot = shotFolder() / "library-window.png";
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(libraryShot.string())));
    std::cout << "Library screenshot: " << libraryShot << "\n";
    // The layout: the sidebar column on the left in the panel colour, the
    // rows with their thumbnails (the first frame's colour) and the status pills.
    const auto hasColour = [&](QRect area, QColor colour, int tolerance) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                    return true;
            }
        return false;
    };
    const QPoint tableOrigin = table->viewport()->mapTo(window.get(), QPoint(0, 0));
    const QRect firstRow = table->rowRect(0).translated(tableOrigin);
    EXPECT_TRUE(hasColour(QRect(firstRow.left() + 14, firstRow.top(), 60, firstRow.height()), QColor(0x33, 0x66, 0xCC), 24))
        << "no thumbnail in the first row";
    EXPECT_TRUE(hasColour(QRect(firstRow.left() + firstRow.width() - 96 - 160 - 14, firstRow.top(), 160, firstRow.height()),
                          QColor(0xEA, 0xF6, 0xEC), 3))
        << "no Ready pill in the first row";
    EXPECT_TRUE(hasColour(QRect(4, 300, 30, 30), QColor(0xF7, 0xF7, 0xF9), 2)) << "no sidebar panel on the left";

    // Search from the sidebar's field.
    QLineEdit* search = view->searchField();
    xdo(centre(search) << "click" << "1");
    xdo({"type", "--delay", "30", "invoice"});
    ASSERT_TRUE(waitFor([&] { return table->sessions().size() == 2; }, 60000)) << search->text().toStdString();
    xdo({"key", "ctrl+a", "BackSpace"});
    ASSERT_TRUE(waitFor([&] { return table->sessions().size() == 12; }, 60000));

    // Ctrl-click two guides: both checked, nothing opened.
    const auto rowPoint = [&](int row) { return at(table->viewport(), table->rowRect(row).center() - QPoint(200, 0)); };
    const Uuid first = table->sessions()[3].id, second = table->sessions()[7].id;
    xdo(QStringList{"keydown", "ctrl"} + rowPoint(3) + QStringList{"click", "1"} + rowPoint(7) +
        QStringList{"click", "1", "keyup", "ctrl"});
    ASSERT_TRUE(waitFor([&] { return app->checkedIDs() == std::set<Uuid>{first, second}; }, 60000));
    EXPECT_FALSE(app->route().isEditor());
    EXPECT_EQ(view->statusLine()->text(), "2 of 12 selected");

    // Drag them onto "Office".
    FolderRow* officeRow = nullptr;
    for (auto* row : view->sidebar()->folderRows())
        if (row->text() == "Office")
            officeRow = row;
    ASSERT_NE(officeRow, nullptr);
    const QPoint from = table->viewport()->mapToGlobal(table->rowRect(3).center() - QPoint(200, 0));
    const QPoint to = officeRow->mapToGlobal(officeRow->rect().center());
    QString script = QString("xdotool mousemove %1 %2 mousedown 1; sleep 0.3").arg(from.x()).arg(from.y());
    for (int step = 1; step <= 8; ++step)
        script += QString("; xdotool mousemove %1 %2; sleep 0.15")
                      .arg(from.x() + (to.x() - from.x()) * step / 8)
                      .arg(from.y() + (to.y() - from.y()) * step / 8);
    script += QString("; xdotool mousemove %1 %2; sleep 0.3; xdotool mouseup 1").arg(to.x()).arg(to.y() + 1);
    ASSERT_TRUE(QProcess::startDetached("sh", {"-c", script}));
    ASSERT_TRUE(waitFor([&] { return folders.folderID(first) == office && folders.folderID(second) == office; }, 60000))
        << "the dragged guides did not land in Office";
    settle(500);

    // Rename one from its context menu.
    const Uuid renamed = table->sessions()[1].id;
    xdo(rowPoint(1) << "click" << "3");
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 60000));
    QAction* renameAction = nullptr;
    for (auto* action : menu->actions())
        if (action->text() == QString::fromUtf8("Rename\u2026"))
            renameAction = action;
    ASSERT_NE(renameAction, nullptr);
    ASSERT_TRUE(renameAction->isEnabled());
    xdo(at(menu, menu->actionGeometry(renameAction).center()) << "click" << "1");
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* w : QApplication::topLevelWidgets())
            if (w->objectName() == "renameDialog" && w->isVisible())
                dialog = w;
        return dialog != nullptr;
    }, 60000));
    settle(300);
    // The whole screen with the window manager's frame: the dialog's title shows whole.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((shotFolder() / "rename-dialog-screen.png").string()));
    // Wide enough for its title in the window manager's title bar: the title
    // is centred, so it needs the room of the three buttons on either side
    // (it read "Renam…guide").
    const auto titleRoom = [](QWidget* w) {
        QFont bold = w->font();
        bold.setBold(true);
        return QFontMetrics(bold).horizontalAdvance(w->windowTitle()) + 160;
    };
    EXPECT_GE(dialog->width(), titleRoom(dialog));
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "30", "Renamed by hand"});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] {
        for (const auto& s : app->sessions())
            if (s.id == renamed)
                return s.guideTitle == std::optional<std::string>("Renamed by hand");
        return false;
    }, 3000));

    // Delete one: Escape clears the checks, Ctrl-click checks it, Delete asks.
    xdo(rowPoint(5) << "click" << "1"); // a plain click opens it...
    ASSERT_TRUE(waitFor([&] { return app->route().isEditor(); }, 60000));
    app->closeEditor(); // ...and the editor's close returns to the library
    table->setFocus();
    xdo({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return app->checkedIDs().empty(); }, 60000));
    const Uuid doomed = table->sessions()[5].id;
    const fs::path doomedFolder = app->store().folderFor(doomed);
    xdo(QStringList{"keydown", "ctrl"} + rowPoint(5) + QStringList{"click", "1", "keyup", "ctrl"});
    ASSERT_TRUE(waitFor([&] { return app->checkedIDs() == std::set<Uuid>{doomed}; }, 60000));
    xdo({"key", "Delete"});
    QAbstractButton* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* w : QApplication::topLevelWidgets())
            if (w->objectName() == "deleteConfirmation" && w->isVisible())
                confirm = w->findChild<QAbstractButton*>("confirmDelete");
        return confirm != nullptr;
    }, 60000));
    EXPECT_EQ(confirm->text(), "Move to Trash");
    settle(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((shotFolder() / "delete-dialog-screen.png").string()));
    EXPECT_GE(confirm->window()->width(), titleRoom(confirm->window()));
    xdo(centre(confirm) << "click" << "1");
    ASSERT_TRUE(waitFor([&] { return app->sessions().size() == 11; }, 60000));
    EXPECT_FALSE(fs::exists(doomedFolder));
    const std::string trashedName = doomedFolder.filename().string();
    EXPECT_TRUE(fs::is_directory(dir.path() / "data/Trash/files" / trashedName));
    EXPECT_TRUE(fs::exists(dir.path() / "data/Trash/info" / (trashedName + ".trashinfo")));
    EXPECT_EQ(table->sessions().size(), 11u);

    // Open one with a plain click: the editor route with its document.
    const Uuid opened = table->sessions()[2].id;
    xdo(rowPoint(2) << "click" << "1");
    ASSERT_TRUE(waitFor([&] { return app->route() == AppRoute::editor(opened); }, 60000));
    ASSERT_NE(app->document(), nullptr);
}

TEST_F(LibraryDesktop, EmptyLibraryShowsTheMovingDrawing)
{
    AppHarness h(dir.path());
    h.models.speechIsReady = false; // the models still download: the sidebar shows the card
    h.models.downloading = true;
    auto app = h.make();
    app->finishSetup();
    AppLibraryHost host(*app, h.defaults);
    auto window = showLibrary(*app, host);
    EmptyLibraryView* empty = view->emptyView();
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->kind().kind, EmptyLibraryKind::Case::firstRun);
    EXPECT_EQ(view->statusLine()->text(), "0 guides");
    // The download card names the same total as the setup window's download screen.
    auto* note = window->findChild<QLabel*>("downloadNote");
    ASSERT_TRUE(note && note->isVisible());
    EXPECT_EQ(note->text().toStdString(), "Downloading the speech and AI models (" +
                                              app->models().resources().sizes.totalText() + ", once).");
    EmptyGuidesIllustration* drawing = empty->illustration();
    EXPECT_TRUE(drawing->isAnimating());
    settle(300);
    const fs::path emptyShot = shotFolder() / "empty-library.png";
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(emptyShot.string())));
    std::cout << "Empty library screenshot: " << emptyShot << "\n";
    // The drawing's blue arrow badge is there.
    const QRect area(drawing->mapTo(window.get(), QPoint(0, 0)), drawing->size());
    bool blue = false;
    for (int y = area.top(); y <= area.bottom() && !blue; ++y)
        for (int x = area.left(); x <= area.right() && !blue; ++x)
            blue = shot.pixelColor(x, y) == QColor(0x00, 0x75, 0xDE);
    EXPECT_TRUE(blue);
    // Hidden, the drawing stops its timer; shown again, it moves again.
    window->hide();
    settle(100);
    EXPECT_FALSE(drawing->isAnimating());
    window->show();
    ASSERT_TRUE(waitFor([&] { return drawing->isAnimating(); }, 60000));
    drawing->setReduceMotion(true);
    EXPECT_FALSE(drawing->isAnimating());
}

TEST_F(LibraryDesktop, FolderSheetMakesAFolderThatBecomesTheCollection)
{
    AppHarness h(dir.path());
    addRecording(h, "Pay an invoice", "Accounts", 1, QColor(0x33, 0x66, 0xCC));
    auto app = h.make();
    app->finishSetup();
    AppLibraryHost host(*app, h.defaults);
    auto window = showLibrary(*app, host);
    auto* plus = view->sidebar()->findChild<QAbstractButton*>("newFolderButton");
    ASSERT_NE(plus, nullptr);
    xdo(centre(plus) << "click" << "1");
    QDialog* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* w : QApplication::topLevelWidgets())
            if (w->objectName() == "folderSheet" && w->isVisible())
                sheet = qobject_cast<QDialog*>(w);
        return sheet != nullptr;
    }, 60000));
    settle(300);
    auto* star = sheet->findChild<QAbstractButton*>("icon-Star");
    ASSERT_NE(star, nullptr);
    xdo(centre(star) << "click" << "1");
    xdo(centre(sheet->findChild<QLineEdit*>("folderName")) << "click" << "1");
    xdo({"type", "--delay", "30", "  Onboarding "});
    settle(200);
    const fs::path sheetShot = shotFolder() / "folder-sheet.png";
    ASSERT_TRUE(sheet->grab().toImage().save(QString::fromStdString(sheetShot.string())));
    std::cout << "Folder sheet screenshot: " << sheetShot << "\n";
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return app->folders().folders().size() == 1; }, 60000));
    const GuideFolder made = app->folders().folders()[0];
    EXPECT_EQ(made.name, "Onboarding");
    EXPECT_EQ(made.icon, FolderIcon::star);
    // The new, empty folder is the collection shown.
    ASSERT_TRUE(waitFor([&] { return view->emptyView()->isVisible(); }, 60000));
    EXPECT_EQ(view->emptyView()->kind(), (EmptyLibraryKind{EmptyLibraryKind::Case::folder, "Onboarding"}));
}

} // namespace
} // namespace quorva::test
