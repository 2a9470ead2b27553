#include "FakeLibraryHost.h"

#include "library/HomeModel.h"

#include <gtest/gtest.h>

using namespace quorva;
using namespace quorva::test;

namespace {

// Five recordings as the store lists them (newest first); 2 and 3 were made
// at the same second. Folder A holds 1 and 2, folder B holds 3 and 5.
struct Library : ::testing::Test {
    void SetUp() override
    {
        host.list = {session(1, 500, "Export invoices", "Firefox"), session(2, 400, std::nullopt, "Files"),
                     session(3, 400, "Set up printer", "Settings"), session(4, 300, "Send report", "Thunderbird"),
                     session(5, 100, "Book flights", "Firefox")};
        folderA = host.folderStore.createFolder("Finance", FolderIcon::billing).id;
        folderB = host.folderStore.createFolder("Office", FolderIcon::briefcase).id;
        host.folderStore.assign({guideID(1), guideID(2)}, folderA);
        host.folderStore.assign({guideID(3), guideID(5)}, folderB);
    }
    std::vector<int> shown() const
    {
        std::vector<int> numbers;
        for (const auto& s : model.visibleSessions())
            for (int n = 1; n <= 9; ++n)
                if (s.id == guideID(n))
                    numbers.push_back(n);
        return numbers;
    }

    FakeLibraryHost host;
    HomeModel model{host};
    Uuid folderA, folderB;
};

// --- Filter × search × sort ---------------------------------------------------

struct ListCase {
    const char* name;
    char folder; // '*', 'A' or 'B'
    const char* search;
    bool newestFirst;
    std::vector<int> expected;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

struct VisibleSessions : Library, ::testing::WithParamInterface<ListCase> {};

TEST_P(VisibleSessions, FilterSearchAndStableSort)
{
    const auto& c = GetParam();
    if (c.folder != '*')
        model.setFilter(FolderFilter::folder(c.folder == 'A' ? folderA : folderB));
    model.setSearch(c.search);
    model.setNewestFirst(c.newestFirst);
    EXPECT_EQ(shown(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VisibleSessions,
    ::testing::Values(
        ListCase{"AllNewestFirstKeepsStoreOrderForEqualTimes", '*', "", true, {1, 2, 3, 4, 5}},
        ListCase{"AllOldestFirstKeepsStoreOrderForEqualTimes", '*', "", false, {5, 4, 2, 3, 1}},
        ListCase{"FolderA", 'A', "", true, {1, 2}},
        ListCase{"FolderBOldestFirst", 'B', "", false, {5, 3}},
        ListCase{"SpacesAndTabsOnlyFilterNothing", '*', "  \t ", true, {1, 2, 3, 4, 5}},
        ListCase{"UntitledFindsRecordingsWithoutTitle", '*', "untitled", true, {2}},
        ListCase{"AppNameIgnoringCase", '*', "FIREFOX", true, {1, 5}},
        ListCase{"AppNameWithinFolder", 'B', "firefox", true, {5}},
        ListCase{"TitleWordTrimmed", '*', "  se ", true, {3, 4}},
        ListCase{"SearchInOtherFolderFindsNothing", 'A', "printer", true, {}},
        ListCase{"LineBreakIsNotTrimmed", '*', "report\n", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Library, CountAndSelectionTextsCountOnlyVisibleGuides)
{
    EXPECT_EQ(model.guideCountText(), "5 guides");
    EXPECT_EQ(model.collectionTitle(), "Collections");
    host.checked = {guideID(1), guideID(3)};
    model.setFilter(FolderFilter::folder(folderA));
    EXPECT_EQ(model.collectionTitle(), "Finance");
    EXPECT_EQ(model.selectionText(), "1 of 2 selected");
    model.setSearch("export");
    EXPECT_EQ(model.guideCountText(), "1 guide");
    model.setSearch("nothing like it");
    EXPECT_EQ(model.guideCountText(), "0 guides");
    EXPECT_EQ(model.selectionText(), "0 guides");
}

TEST_F(Library, RemovingTheShownFolderReturnsToCollections)
{
    model.setFilter(FolderFilter::folder(folderB));
    model.foldersChanged();
    EXPECT_EQ(model.filter(), FolderFilter::folder(folderB));
    host.folderStore.deleteFolder(folderB);
    model.foldersChanged();
    EXPECT_TRUE(model.filter().isAll());
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// --- Clicks with modifiers ------------------------------------------------------

struct Click {
    int guide;
    bool ctrl = false;
    bool shift = false;
};

struct ClickCase {
    const char* name;
    std::vector<Click> clicks;
    std::set<int> checked;
    int anchor; // 0: none
    std::vector<int> opened;
    std::set<int> generating = {};
    std::set<int> checkedBefore = {};
};

void PrintTo(const ClickCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Selection : Library, ::testing::WithParamInterface<ClickCase> {};

TEST_P(Selection, ClicksCheckAnchorAndOpen)
{
    const auto& c = GetParam();
    for (int n : c.generating)
        host.generating.insert(guideID(n));
    for (int n : c.checkedBefore)
        host.checked.insert(guideID(n));
    for (const auto& click : c.clicks)
        model.click(guideID(click.guide), {click.ctrl, click.shift});
    std::set<Uuid> checked;
    for (int n : c.checked)
        checked.insert(guideID(n));
    EXPECT_EQ(host.checked, checked);
    EXPECT_EQ(model.anchor(), c.anchor ? std::optional(guideID(c.anchor)) : std::nullopt);
    std::vector<Uuid> opened;
    for (int n : c.opened)
        opened.push_back(guideID(n));
    EXPECT_EQ(host.opened, opened);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Selection,
    ::testing::Values(
        ClickCase{"PlainClickChecksAnchorsAndOpens", {{2}}, {2}, 2, {2}},
        ClickCase{"PlainClickReplacesChecks", {{2}, {4}}, {4}, 4, {2, 4}},
        ClickCase{"CtrlClickTogglesWithoutOpening", {{2, true}, {4, true}}, {2, 4}, 4, {}},
        ClickCase{"CtrlClickOnCheckedUnchecksAndMovesAnchor", {{2, true}, {4, true}, {2, true}}, {4}, 2, {}},
        ClickCase{"ShiftClickBeforeAnyClickIsPlain", {{3, false, true}}, {3}, 3, {3}},
        ClickCase{"ShiftClickThreeRowsDownChecksFour", {{1}, {4, false, true}}, {1, 2, 3, 4}, 1, {1}},
        ClickCase{"ShiftClickUpwardsReplacesChecks", {{5, true}, {2, true}, {4}, {2, false, true}}, {2, 3, 4}, 4, {4}},
        ClickCase{"CtrlWinsOverShift", {{1}, {3, true, true}}, {1, 3}, 3, {1}},
        ClickCase{"PlainClickOnGuideBeingWrittenChecksOnly", {{3}}, {3}, 3, {}, {3}},
        ClickCase{"CtrlClickKeepsOtherChecks", {{5, true}}, {1, 5}, 5, {}, {}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Library, ShiftClickAfterTheAnchorWasFilteredOutActsAsPlainClick)
{
    model.click(guideID(4), {});
    model.setFilter(FolderFilter::folder(folderA));
    model.click(guideID(2), {false, true});
    EXPECT_EQ(host.checked, std::set<Uuid>{guideID(2)});
    EXPECT_EQ(model.anchor(), guideID(2));
    EXPECT_EQ(host.opened, (std::vector<Uuid>{guideID(4), guideID(2)}));
}

// --- Keys ------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    HomeModel::Key key;
    std::set<int> checked;
    bool handled;
    std::set<int> pendingDelete;
    std::vector<int> opened;
    std::set<int> checkedAfter;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Keys : Library, ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, HandleOrPassOn)
{
    const auto& c = GetParam();
    host.generating.insert(guideID(3)); // being written
    model.setFilter(FolderFilter::folder(folderB));
    for (int n : c.checked)
        host.checked.insert(guideID(n));
    EXPECT_EQ(model.key(c.key), c.handled);
    std::set<Uuid> pending, after;
    for (int n : c.pendingDelete)
        pending.insert(guideID(n));
    for (int n : c.checkedAfter)
        after.insert(guideID(n));
    EXPECT_EQ(model.pendingDelete(), pending);
    EXPECT_EQ(host.checked, after);
    std::vector<Uuid> opened;
    for (int n : c.opened)
        opened.push_back(guideID(n));
    EXPECT_EQ(host.opened, opened);
}

using K = HomeModel::Key;
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        KeyCase{"DeleteTakesOnlyVisibleCheckedGuides", K::deleteKey, {1, 5}, true, {5}, {}, {1, 5}},
        KeyCase{"DeleteWithNothingVisibleCheckedIsPassedOn", K::deleteKey, {1}, false, {}, {}, {1}},
        KeyCase{"ReturnOpensTheOneVisibleCheckedGuide", K::returnKey, {1, 5}, true, {}, {5}, {1, 5}},
        KeyCase{"ReturnWithTwoCheckedIsPassedOn", K::returnKey, {3, 5}, false, {}, {}, {3, 5}},
        // Mended: Return refuses a guide being written, like a click does.
        KeyCase{"ReturnOnGuideBeingWrittenOpensNothing", K::returnKey, {3}, true, {}, {}, {3}},
        KeyCase{"EscapeClearsEveryCheck", K::escape, {1, 5}, true, {}, {}, {}},
        KeyCase{"EscapeWithNothingCheckedIsPassedOn", K::escape, {}, false, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Library, EscapeKeepsTheAnchor)
{
    model.click(guideID(2), {true});
    EXPECT_TRUE(model.key(K::escape));
    EXPECT_EQ(model.anchor(), guideID(2));
}

// Mended: every way of opening refuses a guide whose steps are being written.
TEST_F(Library, OpeningAGuideBeingWrittenIsRefusedOnEveryPath)
{
    host.generating.insert(guideID(2));
    EXPECT_FALSE(model.open(guideID(2)));
    model.click(guideID(2), {});
    host.checked = {guideID(2)};
    model.key(K::returnKey);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_FALSE(model.open(guideID(42))); // not in the library
    EXPECT_TRUE(model.open(guideID(1)));
    EXPECT_EQ(host.opened, std::vector<Uuid>{guideID(1)});
}

// --- Row commands ------------------------------------------------------------------

TEST_F(Library, RowCommandsActOnTheCheckedSetOrTheRowAlone)
{
    host.checked = {guideID(1), guideID(5)};
    model.setFilter(FolderFilter::folder(folderA));
    // A checked row: every checked guide, visible or not.
    model.move(guideID(1), folderB);
    EXPECT_EQ(host.folderStore.folderID(guideID(1)), folderB);
    EXPECT_EQ(host.folderStore.folderID(guideID(5)), folderB);
    // An unchecked row: that guide alone; none takes it out of every folder.
    model.move(guideID(2), std::nullopt);
    EXPECT_FALSE(host.folderStore.folderID(guideID(2)));
    EXPECT_EQ(host.folderStore.folderID(guideID(5)), folderB);

    model.beginDelete(guideID(5));
    EXPECT_EQ(model.pendingDelete(), (std::set<Uuid>{guideID(1), guideID(5)}));
    model.cancelDelete();
    EXPECT_TRUE(model.pendingDelete().empty());
    model.beginDelete(guideID(4));
    model.confirmDelete();
    ASSERT_EQ(host.deleted.size(), 1u);
    EXPECT_EQ(host.deleted[0], std::set<Uuid>{guideID(4)});
    EXPECT_TRUE(model.pendingDelete().empty());
}

TEST_F(Library, ExportTakesVisibleCompletedTargetsInDisplayOrder)
{
    host.list.push_back(session(6, 50, std::nullopt, "Files")); // no guide
    host.generating.insert(guideID(3));
    host.checked = {guideID(5), guideID(3), guideID(1), guideID(6)};
    model.setNewestFirst(false);
    model.exportGuides(guideID(1));
    ASSERT_EQ(host.exported.size(), 1u);
    EXPECT_EQ(host.exported[0], (std::vector<Uuid>{guideID(5), guideID(1)}));
    // Nothing exportable: no request at all.
    model.exportGuides(guideID(2));
    EXPECT_EQ(host.exported.size(), 1u);
}

TEST_F(Library, RenameStartsWithTheTitleAndHandsTheTextOn)
{
    model.beginRename(guideID(2));
    ASSERT_TRUE(model.renaming());
    EXPECT_EQ(model.renameText(), "");
    model.cancelRename();
    EXPECT_FALSE(model.renaming());
    EXPECT_TRUE(host.renamed.empty());

    model.beginRename(guideID(3));
    EXPECT_EQ(model.renameText(), "Set up printer");
    model.setRenameText("  Add the office printer ");
    model.commitRename();
    EXPECT_FALSE(model.renaming());
    ASSERT_EQ(host.renamed.size(), 1u);
    EXPECT_EQ(host.renamed[0], std::pair(guideID(3), std::string("  Add the office printer ")));
}

TEST_F(Library, ToggleSettingsSwitchesBetweenLibraryAndFirstPage)
{
    EXPECT_FALSE(model.settingsPage());
    model.toggleSettings();
    EXPECT_EQ(model.settingsPage(), HomeModel::SettingsPage::cloudSync);
    model.setSettingsPage(HomeModel::SettingsPage::about);
    model.toggleSettings();
    EXPECT_FALSE(model.settingsPage());
}

// --- Delete confirmation texts -------------------------------------------------------

struct ConfirmCase {
    const char* name;
    std::size_t count;
    std::size_t pins;
    std::vector<std::string> places;
    const char* title;
    const char* button;
    const char* message;
};

void PrintTo(const ConfirmCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Confirmation : ::testing::TestWithParam<ConfirmCase> {};

TEST_P(Confirmation, Texts)
{
    const auto& c = GetParam();
    const auto texts = deleteConfirmationTexts(c.count, c.pins, c.places);
    EXPECT_EQ(texts.title, c.title);
    EXPECT_EQ(texts.button, c.button);
    EXPECT_EQ(texts.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Confirmation,
    ::testing::Values(
        ConfirmCase{"OneUnpinned", 1, 0, {}, "Delete this guide?", "Move to Trash",
                    "The recording and its guide are moved to the Trash."},
        ConfirmCase{"ThreeUnpinned", 3, 0, {}, "Delete 3 guides?", "Move to Trash",
                    "The recordings and their guides are moved to the Trash."},
        // Mended: two pins on one site are one place.
        ConfirmCase{"TwoPinsOnOneSiteCountOnePlace", 1, 2, {"example.com"}, "This guide is pinned. Delete it anyway?",
                    "Delete Guide and Pins",
                    "It\u2019s pinned in 1 place (example.com), so you might be using it there. Deleting it also "
                    "removes those pins. The recording and its guide are moved to the Trash."},
        ConfirmCase{"ThreePlacesListedWhole", 2, 3, {"a.com", "Files", "c.org"},
                    "Some of these guides are pinned. Delete them anyway?", "Delete Guide and Pins",
                    "It\u2019s pinned in 3 places (a.com, Files, c.org), so you might be using it there. Deleting it "
                    "also removes those pins. The recordings and their guides are moved to the Trash."},
        ConfirmCase{"FourPlacesOneMore", 1, 4, {"a", "b", "c", "d"}, "This guide is pinned. Delete it anyway?",
                    "Delete Guide and Pins",
                    "It\u2019s pinned in 4 places (a, b, c and 1 more), so you might be using it there. Deleting it "
                    "also removes those pins. The recording and its guide are moved to the Trash."},
        ConfirmCase{"FivePlacesTwoMore", 1, 6, {"a", "b", "c", "d", "e"}, "This guide is pinned. Delete it anyway?",
                    "Delete Guide and Pins",
                    "It\u2019s pinned in 5 places (a, b, c and 2 more), so you might be using it there. Deleting it "
                    "also removes those pins. The recording and its guide are moved to the Trash."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Library, ConfirmationReadsThePinsOfTheGuidesAwaitingDeletion)
{
    EXPECT_FALSE(model.deleteConfirmation());
    host.pins[guideID(1)] = {"example.com", "example.com"};
    model.beginDelete(guideID(1));
    const auto texts = model.deleteConfirmation();
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->title, "This guide is pinned. Delete it anyway?");
    EXPECT_NE(texts->message.find("1 place (example.com)"), std::string::npos);
}

} // namespace

namespace {

TEST_F(Library, StartingAfreshKeepsOnlyTheChecks)
{
    model.setFilter(FolderFilter::folder(folderA));
    model.setSearch("x");
    model.setNewestFirst(false);
    model.click(guideID(1), {true});
    model.toggleSettings();
    model.reset();
    EXPECT_TRUE(model.filter().isAll());
    EXPECT_EQ(model.search(), "");
    EXPECT_TRUE(model.newestFirst());
    EXPECT_FALSE(model.anchor());
    EXPECT_FALSE(model.settingsPage());
    EXPECT_EQ(host.checked, std::set<Uuid>{guideID(1)});
}

} // namespace
