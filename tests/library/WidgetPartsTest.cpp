// The library's widgets drawn offscreen: the guide menu, the thumbnail
// loader, the folder rows as drop targets, the folder sheet, the drawing's
// motion, the storage dialog's texts, and the home view's empty states and
// settings switch.

#include "FakeLibraryHost.h"

#include "capture/Shortcut.h"
#include "library/EmptyGuidesIllustration.h"
#include "library/EmptyLibraryView.h"
#include "library/FolderRow.h"
#include "library/GuideActionsMenu.h"
#include "library/GuideDragItem.h"
#include "library/GuideTableView.h"
#include "library/GuideThumbnail.h"
#include "library/HomeSidebar.h"
#include "library/HomeView.h"
#include "library/IntegrationsDialog.h"
#include "library/NewFolderSheet.h"
#include "library/RecordButtons.h"
#include "library/SidebarDownloadCard.h"
#include "library/ToolbarIconButton.h"
#include "look/SharedLook.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <cmath>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

using namespace quorva;
using namespace quorva::test;

namespace {

void ensureWidgets()
{
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "quorva_library_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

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

// --- Guide menu ---------------------------------------------------------------------

struct MenuCase {
    const char* name;
    GuideStatus status;
    int folders;       // how many folders exist
    int currentFolder; // 0: none, else 1-based
    std::vector<std::pair<std::string, bool>> expected; // text and enabled, in order ("-" separator)
};

void PrintTo(const MenuCase& c, std::ostream* out)
{
    *out << c.name;
}

struct GuideMenu : ::testing::TestWithParam<MenuCase> {};

TEST_P(GuideMenu, EntriesAndTheirStates)
{
    const auto& c = GetParam();
    std::vector<GuideFolder> folders;
    for (int i = 1; i <= c.folders; ++i)
        folders.push_back({guideID(100 + i), "Folder " + std::to_string(i), FolderIcon::folder});
    const auto current = c.currentFolder ? std::optional(guideID(100 + c.currentFolder)) : std::nullopt;
    std::vector<std::pair<std::string, bool>> shown;
    for (const auto& entry : guideMenuEntries(c.status, folders, current))
        shown.emplace_back(entry.kind == GuideMenuEntry::Kind::separator ? "-" : (entry.depth ? "  " : "") + entry.text,
                           entry.enabled);
    EXPECT_EQ(shown, c.expected);
}

const std::pair<std::string, bool> kSep{"-", true};
INSTANTIATE_TEST_SUITE_P(
    Table, GuideMenu,
    ::testing::Values(
        MenuCase{"BeingWrittenNoFolders", GuideStatus::generating, 0, 0,
                 {{"Open Editor", false}, {"Rename\u2026", false}, {"Share\u2026", false}, kSep, {"Move to", true},
                  {"  No folders yet", false}, kSep, {"Delete\u2026", true}}},
        MenuCase{"NotWrittenInFolderTwo", GuideStatus::notGenerated, 2, 2,
                 {{"Open Editor", true}, {"Rename\u2026", false}, {"Share\u2026", false}, kSep, {"Move to", true},
                  {"  Folder 1", true}, {"  Folder 2", false}, kSep, {"  Remove from Folder", true}, kSep,
                  {"Delete\u2026", true}}},
        MenuCase{"WrittenInNoFolder", GuideStatus::completed, 2, 0,
                 {{"Open Editor", true}, {"Rename\u2026", true}, {"Share\u2026", true}, kSep, {"Move to", true},
                  {"  Folder 1", true}, {"  Folder 2", true}, kSep, {"Delete\u2026", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Thumbnails ----------------------------------------------------------------------

TEST(Thumbnails, DecodedOffTheInterfaceThreadAtMost240Pixels)
{
    ensureWidgets();
    TempDir dir;
    const QString big = QString::fromStdString((dir.path() / "big.png").string());
    QImage picture(1200, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(big));
    const QString missing = QString::fromStdString((dir.path() / "missing.png").string());
    ThumbnailLoader loader;
    int loaded = 0;
    QObject::connect(&loader, &ThumbnailLoader::loaded, [&] { ++loaded; });
    EXPECT_TRUE(loader.thumbnail(big).isNull()); // not decoded on this call
    EXPECT_TRUE(loader.thumbnail(missing).isNull());
    EXPECT_TRUE(loader.thumbnail({}).isNull()); // no file: the placeholder, no decode
    ASSERT_TRUE(waitFor([&] { return loaded == 2; }, 5000));
    const QImage made = loader.thumbnail(big);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made.width(), 240);
    EXPECT_EQ(made.height(), 120);
    EXPECT_TRUE(loader.isSettled(missing));
    EXPECT_TRUE(loader.thumbnail(missing).isNull()); // asked once, stays the placeholder
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded, 2);
}

// --- Folder rows as drop targets ------------------------------------------------------------

// The row's drop handler as the drag machinery calls it.
struct DropRow : FolderRow {
    using FolderRow::FolderRow;
    using FolderRow::dropEvent;
};

TEST(FolderRows, TakeOnlyOurDragTypeNamingLibraryGuides)
{
    ensureWidgets();
    DropRow row("Office", "briefcase");
    std::vector<std::vector<Uuid>> drops;
    row.acceptGuides([] { return std::set<Uuid>{guideID(1), guideID(2)}; },
                     [&](std::vector<Uuid> ids) { drops.push_back(std::move(ids)); });
    const auto drop = [&](QMimeData& data) {
        QDropEvent event(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(true);
        row.dropEvent(&event);
        return event.isAccepted();
    };
    QMimeData foreign;
    foreign.setText(QString(encodeGuideDrag({guideID(1)})));
    foreign.setData("application/json", encodeGuideDrag({guideID(1)}));
    EXPECT_FALSE(drop(foreign));
    QMimeData stranger;
    stranger.setData(kGuideDragType, encodeGuideDrag({guideID(7)}));
    EXPECT_FALSE(drop(stranger));
    EXPECT_TRUE(drops.empty());
    QMimeData ours;
    ours.setData(kGuideDragType, encodeGuideDrag({guideID(2), guideID(7), guideID(1)}));
    EXPECT_TRUE(drop(ours));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], (std::vector<Uuid>{guideID(2), guideID(1)}));
}

// --- Folder sheet -----------------------------------------------------------------------

TEST(FolderSheet, SavesTheTrimmedNameAndChosenIconOnly)
{
    ensureWidgets();
    std::vector<std::pair<std::string, FolderIcon>> saved;
    NewFolderSheet sheet(FolderEditor{}, [&](std::string name, FolderIcon icon) { saved.emplace_back(name, icon); });
    EXPECT_EQ(sheet.windowTitle(), "New Folder");
    EXPECT_EQ(sheet.saveButton()->text(), "Create");
    EXPECT_EQ(sheet.icon(), FolderIcon::folder);
    sheet.nameField()->setText(" \t ");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    sheet.saveAndClose();
    EXPECT_TRUE(saved.empty());
    sheet.setIcon(FolderIcon::billing);
    sheet.nameField()->setText("  Onboarding \n");
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    sheet.saveAndClose();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], std::pair(std::string("Onboarding"), FolderIcon::billing));

    NewFolderSheet edit(FolderEditor{Uuid::random(), guideID(5), "Team", FolderIcon::team}, {});
    EXPECT_EQ(edit.windowTitle(), "Edit Folder");
    EXPECT_EQ(edit.saveButton()->text(), "Save");
    EXPECT_EQ(edit.nameField()->text(), "Team");
    EXPECT_EQ(edit.icon(), FolderIcon::team);
}

TEST(FolderSheet, SidebarCreatesAndShowsTheNewFolderButKeepsTheFilterOnRename)
{
    ensureWidgets();
    FakeLibraryHost host;
    HomeModel model(host);
    HomeSidebar sidebar(model, host, {});
    sidebar.saveFolder(FolderEditor{}, "Onboarding", FolderIcon::training);
    ASSERT_EQ(host.folderStore.folders().size(), 1u);
    const Uuid made = host.folderStore.folders()[0].id;
    EXPECT_EQ(model.filter(), FolderFilter::folder(made));
    model.setFilter(FolderFilter::all());
    sidebar.saveFolder(FolderEditor{Uuid::random(), made, "Onboarding", FolderIcon::training}, "Welcome", FolderIcon::star);
    EXPECT_TRUE(model.filter().isAll());
    EXPECT_EQ(host.folderStore.folders()[0].name, "Welcome");
    ASSERT_EQ(sidebar.folderRows().size(), 1u);
    EXPECT_EQ(sidebar.folderRows()[0]->text(), "Welcome");
}

// --- The drawing -------------------------------------------------------------------------

// The drawn window has a neutral title bar: none of the red, yellow and
// green window buttons of another system.
TEST(EmptyDrawing, WindowTitleBarHasNoColouredButtons)
{
    ensureWidgets();
    EmptyGuidesIllustration drawing(QColor(0x0075DE));
    QImage picture(360, 220, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        drawing.paintPose(p, 0.0);
    }
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6
               && std::abs(qBlue(a) - qBlue(b)) <= 6;
    };
    int coloured = 0, painted = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (c != qRgb(255, 255, 255))
                ++painted;
            if (near(c, qRgb(0xFF, 0x5F, 0x57)) || near(c, qRgb(0xFE, 0xBC, 0x2E)) || near(c, qRgb(0x28, 0xC8, 0x40)))
                ++coloured;
        }
    EXPECT_GT(painted, 1000) << "the pose was drawn";
    EXPECT_EQ(coloured, 0);
}

TEST(EmptyDrawing, BobsOnAPlainSineAndHoldsStillWithReducedMotion)
{
    ensureWidgets();
    EXPECT_NEAR(26 + EmptyGuidesIllustration::bob(0, 2), 28.73, 0.01);
    EXPECT_NEAR(-4 + EmptyGuidesIllustration::bob(0, 1), -1.48, 0.01);
    EXPECT_NEAR(EmptyGuidesIllustration::bob(2 * M_PI / 1.1, 0), 0, 1e-9);
    EmptyGuidesIllustration drawing(QColor(0x0075DE));
    EXPECT_FALSE(drawing.isAnimating()); // not shown yet
    drawing.show();
    EXPECT_TRUE(drawing.isAnimating());
    drawing.setReduceMotion(true);
    EXPECT_FALSE(drawing.isAnimating());
    drawing.setReduceMotion(false);
    drawing.hide();
    EXPECT_FALSE(drawing.isAnimating());
}

// --- Storage dialog texts -------------------------------------------------------------------

TEST(StorageDialog, StatusPillAndPrivacyWording)
{
    EXPECT_FALSE(integrationsStatus(0));
    EXPECT_EQ(integrationsStatus(1), "\u2713 1 connected.");
    EXPECT_EQ(integrationsStatus(2), "\u2713 2 connected.");
    // Mended: the note says what this build's network use is, not "no servers".
    const std::string note = kIntegrationsPrivacyText;
    EXPECT_EQ(note.find("no servers"), std::string::npos);
    for (const char* fact : {"models", "configuration document", "issue reports", "secret service"})
        EXPECT_NE(note.find(fact), std::string::npos) << fact;
}

// --- Home view -------------------------------------------------------------------------------

TEST(HomeViewWidget, EmptyStatesFollowTheCollectionAndTheSearch)
{
    ensureWidgets();
    FakeLibraryHost host;
    host.list = {session(1, 10, "Pay an invoice", "Accounts")};
    const Uuid folder = host.folderStore.createFolder("Team \"A\"", FolderIcon::team).id;
    HomeView view(host);
    EXPECT_EQ(view.statusLine()->text(), "1 guide");
    view.searchField()->setText("   ");
    EXPECT_EQ(view.table()->sessions().size(), 1u); // spaces filter nothing
    view.searchField()->setText("  zebra ");
    EXPECT_EQ(view.emptyView()->kind(), (EmptyLibraryKind{EmptyLibraryKind::Case::search, "zebra"}));
    view.searchField()->clear();
    view.model().setFilter(FolderFilter::folder(folder));
    view.refresh();
    EXPECT_EQ(view.emptyView()->kind(), (EmptyLibraryKind{EmptyLibraryKind::Case::folder, "Team \"A\""}));
    host.list.clear();
    view.model().setFilter(FolderFilter::all());
    view.refresh();
    EXPECT_EQ(view.emptyView()->kind().kind, EmptyLibraryKind::Case::firstRun);
    EXPECT_EQ(view.statusLine()->text(), "0 guides");
}

// Names the user typed are shown as typed: a folder called "<h1>Big</h1>"
// is not a huge heading, in its title nor in its empty page.
TEST(HomeViewWidget, FolderAndSearchTextsAreShownAsPlainText)
{
    ensureWidgets();
    FakeLibraryHost host;
    host.list = {session(1, 10, "Pay an invoice")};
    const Uuid folder = host.folderStore.createFolder("<h1>Big</h1>", FolderIcon::team).id;
    HomeView view(host);
    view.resize(1000, 700);
    view.show();
    view.model().setFilter(FolderFilter::folder(folder));
    view.refresh();
    auto* title = view.findChild<QLabel*>("collectionTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text().toStdString(), "<h1>Big</h1>");
    // Every label of the empty folder page that names the folder shows the markup as characters.
    int naming = 0;
    for (auto* label : view.emptyView()->findChildren<QLabel*>())
        if (label->text().contains("<h1>")) {
            ++naming;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    EXPECT_GT(naming, 0) << "the empty folder page names the folder";
    view.model().setFilter(FolderFilter::all());
    view.searchField()->setText("<img src=x onerror=alert(1)>");
    int searched = 0;
    for (auto* label : view.emptyView()->findChildren<QLabel*>())
        if (label->text().contains("<img")) {
            ++searched;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    EXPECT_GT(searched, 0) << "the empty search page names the search";
}

TEST(HomeViewWidget, DeletingTheShownFolderReturnsToCollections)
{
    ensureWidgets();
    FakeLibraryHost host;
    host.list = {session(1, 10, "One"), session(2, 5, "Two")};
    const Uuid folder = host.folderStore.createFolder("Gone soon", FolderIcon::folder).id;
    host.folderStore.assign({guideID(1)}, folder);
    HomeView view(host);
    view.model().setFilter(FolderFilter::folder(folder));
    view.refresh();
    EXPECT_EQ(view.table()->sessions().size(), 1u);
    host.folderStore.deleteFolder(folder);
    EXPECT_TRUE(view.model().filter().isAll());
    EXPECT_EQ(view.table()->sessions().size(), 2u);
}

TEST(HomeViewWidget, SettingsReplaceTheLibraryAndTheWayBackReturns)
{
    ensureWidgets();
    FakeLibraryHost host;
    std::function<void()> back;
    HomeView view(host, [&](QWidget* parent, std::function<void()> goBack) {
        back = goBack;
        return new QLabel("Settings pages", parent);
    });
    EXPECT_FALSE(view.showsSettings());
    view.model().toggleSettings();
    view.refresh();
    EXPECT_TRUE(view.showsSettings());
    ASSERT_TRUE(back);
    back();
    EXPECT_FALSE(view.showsSettings());
}

} // namespace

namespace {

// --- Toolbar icon buttons ----------------------------------------------------------------------

TEST(ToolbarIcons, FillAndSymbolByState)
{
    ensureWidgets();
    const auto enabled = ToolbarIconLook::make(true, false, false);
    EXPECT_FALSE(enabled.fill);
    EXPECT_EQ(enabled.symbol, Palette::icon().current());
    const auto hovered = ToolbarIconLook::make(true, true, false);
    ASSERT_TRUE(hovered.fill);
    EXPECT_NEAR(hovered.fill->alphaF(), 0.7, 0.01);
    const auto pressed = ToolbarIconLook::make(true, true, true);
    ASSERT_TRUE(pressed.fill);
    EXPECT_EQ(pressed.fill->alphaF(), 1.0);
    const auto disabled = ToolbarIconLook::make(false, true, false);
    EXPECT_FALSE(disabled.fill); // no hover fill on a disabled button
    EXPECT_EQ(disabled.symbol, Palette::inkTertiary().current());
}

} // namespace

namespace {

// --- Download card and record buttons ------------------------------------------------------------

TEST(DownloadCardWidget, HiddenWhenDoneRetryOnceAfterAFailure)
{
    ensureWidgets();
    FakeLibraryHost host;
    host.download.speechReady = true;
    host.download.languageReady = true;
    SidebarDownloadCard card(host);
    EXPECT_TRUE(card.isHidden());
    host.download = {};
    host.download.languageEnabled = true;
    host.download.speechFailed = true;
    host.download.speechFraction = 0.5;
    card.refresh();
    EXPECT_FALSE(card.isHidden());
    auto* retry = card.findChild<QPushButton*>("retryDownload");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_EQ(card.findChild<QLabel*>("downloadPercent")->text(), "20%");
    retry->click();
    EXPECT_EQ(host.retries, 1);
    // While a download runs "Try again" starts nothing.
    host.download.busy = true;
    card.refresh();
    EXPECT_FALSE(retry->isEnabled());
    retry->click();
    EXPECT_EQ(host.retries, 1);
}

TEST(RecordButtonWidgets, ToolbarButtonOnlyWithoutTheSidebar)
{
    ensureWidgets();
    FakeLibraryHost host;
    HomeView view(host);
    view.show();
    auto* toolbar = view.findChild<RecordButtonBase*>("recordButton");
    auto* side = view.findChild<RecordButtonBase*>("sidebarRecordButton");
    ASSERT_TRUE(toolbar && side);
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_TRUE(side->isVisible());
    host.sidebar = false;
    view.refresh();
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_FALSE(side->isVisible());
    // Laid out in the header, the toolbar button is wide enough for its dot,
    // "New recording" and the whole shortcut (it was cut at "Ctrl+Alt+").
    view.resize(1100, 700);
    QApplication::processEvents();
    QFont label = toolbar->font();
    label.setPixelSize(13);
    label.setWeight(QFont::DemiBold);
    QFont small = toolbar->font();
    small.setPixelSize(12);
    small.setWeight(QFont::Medium);
    const QString shortcut = QString::fromStdString(shortcutDisplayText(host.shortcut()));
    ASSERT_EQ(shortcut, "Ctrl+Alt+Super+R");
    EXPECT_GE(toolbar->width(), 6 + 16 + 8 + QFontMetrics(label).horizontalAdvance("New recording") + 8
                                    + QFontMetrics(small).horizontalAdvance(shortcut));
    host.granted = false;
    view.refresh();
    EXPECT_FALSE(toolbar->isEnabled());
    EXPECT_EQ(toolbar->toolTip(), "Allow Screen Recording in setup first");
    host.granted = true;
    view.refresh();
    toolbar->click();
    EXPECT_EQ(host.toggles, 1);
}

} // namespace
