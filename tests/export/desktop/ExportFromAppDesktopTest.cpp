// The export command of the application on the test display: the guide is
// opened as the editor opens it, its Export goes through the application
// state, the shell presents the export sheet, and a person chooses a format
// and exports by clicking. The reveal falls back to opening the folder when
// no file manager answers on the session bus: a stand-in xdg-open records it.

#include "DesktopDriving.h"

#include "app/AppFakes.h"
#include "app/AppShell.h"
#include "document/GuideDocument.h"
#include "export/ExportSheet.h"
#include "model/AtomicFile.h"
#include "model/SettingsKeys.h"
#include "support/TempDir.h"

#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace quorva::test {
namespace {

ExportSheet* visibleSheet()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<ExportSheet*>(w); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

TEST(ExportFromAppDesktopTest, TheEditorsExportOpensTheSheetAndExportsTheOpenGuide)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "No X display: run under the private desktop (desktop-run).";
    desktopApplication();
    TempDir dir;
    TempDir out;
    // A stand-in for the desktop's opener, first on the search path.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir / "opened.txt").string() << "'\n";
    }
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);

    AppHarness h(dir / "data");
    h.defaults.setBool(settings::hasFinishedSetup, true);
    h.defaults.setString("exportFolder", out.path().string());
    const Uuid id = Uuid::random();
    writeRecording(h.store, id);
    sharedJSONEncoder().write(makeGuide(id, {draftStep("Click the board")}, "Saved title"),
                              h.store.folderFor(id) / RecordingFiles::guide);
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    app->openGuide(id);
    ASSERT_TRUE(app->document());
    // An edit not saved yet must be in the export.
    Guide edited = app->document()->guide();
    edited.title = "Edited in the editor";
    app->document()->setGuide(edited);
    app->document()->markDirty();

    app->requestExport({id}); // what the editor's Export does
    ExportSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = visibleSheet()) != nullptr; }, 60000)) << "no export sheet";
    ASSERT_TRUE(waitFor([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }, 60000));
    EXPECT_EQ(sheet->model().guides.size(), 1u);
    EXPECT_EQ(sheet->model().subtitle(), "\u201CEdited in the editor\u201D \u00B7 1 steps");

    click(sheet->findChild<QWidget*>("card-html"));
    ASSERT_EQ(sheet->model().format, ExportFormat::html);
    auto* button = sheet->findChild<QPushButton*>("mainButton");
    ASSERT_TRUE(waitFor([&] { return button->isVisible(); }, 60000));
    EXPECT_TRUE(button->text().contains("Download HTML"));
    waitFor([] { return false; }, 300);
    sheet->grab().toImage().save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-from-app.png");
    click(button);

    const fs::path file = out / "Edited in the editor.html";
    ASSERT_TRUE(waitFor([&] { return fs::exists(file); }, 60000)) << "no HTML page written";
    EXPECT_NE(readFile(file).find("<h1>Edited in the editor</h1>"), std::string::npos);
    EXPECT_TRUE(waitFor([&] { return !app->exportRequest(); }, 60000)) << "the sheet closes and clears the request";
    EXPECT_FALSE(app->alert());
    EXPECT_TRUE(waitFor([&] { return fs::exists(dir / "opened.txt"); }, 60000)) << "nothing was revealed";
    if (fs::exists(dir / "opened.txt")) {
        EXPECT_NE(readFile(dir / "opened.txt").find(out.path().filename().string()), std::string::npos);
    }
    shell.shutDown();
}

} // namespace
} // namespace quorva::test
