// The export command of the application on the test display: the guide is
// opened as the editor opens it, its Export goes through the application
// state, the shell presents the export sheet, and a person chooses a format
// and exports by clicking. No file manager answers on the test's session bus,
// so the finished export is announced with the file's path instead.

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
    // Nothing answers for the file manager here: the path is told instead,
    // and no folder is opened in some other program.
    ASSERT_TRUE(waitFor([&] { return app->alert().has_value(); }, 60000)) << "the finished export was not announced";
    EXPECT_EQ(app->alert()->title, "Export finished");
    EXPECT_NE(app->alert()->message.find(file.string()), std::string::npos) << app->alert()->message;
    shell.shutDown();
}

} // namespace
} // namespace quorva::test
