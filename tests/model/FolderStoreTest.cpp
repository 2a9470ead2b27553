#include "model/FolderStore.h"
#include "model/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace quorva;

namespace {

const char* kFolderA = "AAAAAAAA-0000-4000-8000-000000000001";
const char* kFolderB = "AAAAAAAA-0000-4000-8000-000000000002";
const char* kGuide1 = "BBBBBBBB-0000-4000-8000-000000000001";
const char* kGuide2 = "BBBBBBBB-0000-4000-8000-000000000002";
const char* kGuide3 = "BBBBBBBB-0000-4000-8000-000000000003";

Uuid id(const char* text)
{
    return *Uuid::fromString(text);
}

// Counts the saves of "guides.folders".
struct SaveCounter {
    explicit SaveCounter(UserDefaults& defaults)
    {
        defaults.addObserver([this](const std::string& key) {
            if (key == FolderStore::settingsKey)
                ++saves;
        });
    }
    int saves = 0;
};

std::string saved(const std::string& folders, const std::string& assignments)
{
    return R"({"folders":)" + folders + R"(,"assignments":)" + assignments + "}";
}

} // namespace

TEST(FolderStore, EmptyDefaultsGiveAnEmptyStore)
{
    auto defaults = UserDefaults::inMemory();
    FolderStore store(defaults);
    EXPECT_TRUE(store.folders().empty());
    EXPECT_TRUE(store.assignments().empty());
    EXPECT_FALSE(store.folderID(Uuid::random()));
}

TEST(FolderStore, LoadingDropsAssignmentsToUnknownFolders)
{
    auto defaults = UserDefaults::inMemory();
    defaults.setData(FolderStore::settingsKey,
                     saved(std::string(R"([{"id":")") + kFolderA + R"(","name":"Clients","icon":"briefcase"},{"id":")"
                               + kFolderB + R"(","name":"Team","icon":"team"}])",
                           std::string(R"({")") + kGuide1 + R"(":")" + kFolderA + R"(",")" + kGuide2 + R"(":")"
                               + kFolderB + R"(",")" + kGuide3 + R"(":"CCCCCCCC-0000-4000-8000-000000000009"})"));
    FolderStore store(defaults);
    ASSERT_EQ(store.folders().size(), 2u);
    EXPECT_EQ(store.folders()[0].name, "Clients");
    EXPECT_EQ(store.folders()[1].icon, FolderIcon::team);
    EXPECT_EQ(store.assignments().size(), 2u);
    EXPECT_EQ(store.folderID(id(kGuide2)), id(kFolderB));
    EXPECT_FALSE(store.folderID(id(kGuide3)));
}

// A folder with an icon of a later version used to count as unreadable: it
// was hidden with the guides filed in it. Only a folder that really can't be
// read is hidden now.
TEST(FolderStore, OneUnreadableFolderCostsOnlyThatFolder)
{
    auto defaults = UserDefaults::inMemory();
    defaults.setData(FolderStore::settingsKey,
                     saved(std::string(R"([{"id":")") + kFolderA + R"(","name":"Clients","icon":"rocket"},{"id":")"
                               + kFolderB + R"(","name":"Team","icon":"team"},{"name":"no id","icon":"star"}])",
                           std::string(R"({")") + kGuide1 + R"(":")" + kFolderA + R"(",")" + kGuide2 + R"(":")"
                               + kFolderB + R"("})"));
    FolderStore store(defaults);
    ASSERT_EQ(store.folders().size(), 2u);
    EXPECT_EQ(store.folders()[0].name, "Clients");
    EXPECT_EQ(store.folders()[0].icon, FolderIcon::folder);
    EXPECT_EQ(store.folders()[1].name, "Team");
    EXPECT_EQ(store.unreadableFolderCount(), 1u);
    EXPECT_EQ(store.folderID(id(kGuide2)), id(kFolderB));
    EXPECT_EQ(store.folderID(id(kGuide1)), id(kFolderA));
}

TEST(FolderStore, AWhollyUnreadableValueIsKeptAside)
{
    auto defaults = UserDefaults::inMemory();
    defaults.setData(FolderStore::settingsKey, "{not json");
    FolderStore store(defaults);
    EXPECT_TRUE(store.folders().empty());
    store.createFolder("New", FolderIcon::folder);
    EXPECT_EQ(defaults.data(FolderStore::unreadableKey), "{not json");
}

// A second unreadable value used to replace the copy of the first.
TEST(FolderStore, EachWhollyUnreadableValueGetsAKeyOfItsOwnAndIsReported)
{
    auto defaults = UserDefaults::inMemory();
    defaults.setData(FolderStore::settingsKey, "{first");
    {
        FolderStore store(defaults);
        EXPECT_EQ(store.setAsideKey(), FolderStore::unreadableKey);
        store.createFolder("New", FolderIcon::folder);
    }
    defaults.setData(FolderStore::settingsKey, "{second");
    FolderStore store(defaults);
    EXPECT_EQ(store.setAsideKey(), std::string(FolderStore::unreadableKey) + "-2");
    store.createFolder("Newer", FolderIcon::folder);
    EXPECT_EQ(defaults.data(FolderStore::unreadableKey), "{first");
    EXPECT_EQ(defaults.data(std::string(FolderStore::unreadableKey) + "-2"), "{second");
    EXPECT_FALSE(FolderStore(defaults).setAsideKey());
}

// A value of another form than the encoded text the folders are saved as (a
// list, a plain string, a number...) was passed over in silence, and the next
// new folder wrote over it.
struct StoredInAnotherFormCase {
    const char* name;
    const char* value; // the JSON text stored under "guides.folders"
};

void PrintTo(const StoredInAnotherFormCase& c, std::ostream* os) { *os << c.name; }

class FoldersStoredInAnotherForm : public ::testing::TestWithParam<StoredInAnotherFormCase> {};

TEST_P(FoldersStoredInAnotherForm, AreSetAsideNeverOverwrittenAndReported)
{
    test::TempDir dir;
    const auto file = dir / "settings.json";
    const auto stored = nlohmann::json::parse(GetParam().value);
    test::writeText(file, nlohmann::json{{FolderStore::settingsKey, stored}}.dump());
    {
        UserDefaults defaults(file);
        FolderStore store(defaults);
        EXPECT_EQ(store.setAsideKey(), FolderStore::unreadableKey);
        EXPECT_TRUE(store.folders().empty());
        store.createFolder("New", FolderIcon::star);
        ASSERT_EQ(store.folders().size(), 1u);
    }
    UserDefaults reread(file);
    const auto aside = reread.object(FolderStore::unreadableKey);
    ASSERT_TRUE(aside) << "the stored value is gone";
    EXPECT_EQ(aside->dump(), stored.dump());
    ASSERT_TRUE(reread.data(FolderStore::settingsKey));
    EXPECT_EQ(nlohmann::json::parse(*reread.data(FolderStore::settingsKey))["folders"].size(), 1u);
    // Read again, nothing more is set aside, and the first copy is still there.
    FolderStore reopened(reread);
    EXPECT_FALSE(reopened.setAsideKey());
    EXPECT_EQ(reopened.folders().size(), 1u);
    EXPECT_EQ(reread.object(FolderStore::unreadableKey)->dump(), stored.dump());
}

INSTANTIATE_TEST_SUITE_P(
    FolderStore, FoldersStoredInAnotherForm,
    ::testing::Values(
        StoredInAnotherFormCase{"AListOfFolders", R"([{"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Clients"}])"},
        StoredInAnotherFormCase{"TheFoldersAsAnObject",
                                R"({"folders":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Ünïcode ✓"}],"assignments":{}})"},
        StoredInAnotherFormCase{"PlainText", R"("{\"folders\":[]}")"},
        StoredInAnotherFormCase{"ANumber", "1e300"},
        StoredInAnotherFormCase{"EncodedTextThatIsNoText", R"({"@data":42})"},
        StoredInAnotherFormCase{"False", "false"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that can't be read (its name is no text) was hidden, and
// creating any folder deleted it and the guides filed in it.
TEST(FolderStore, AFolderThatCannotBeReadIsKeptWithItsGuidesThroughEverySave)
{
    auto defaults = UserDefaults::inMemory();
    const std::string later = std::string(R"({"id":")") + kFolderB + R"(","name":{"en":"Later"},"icon":"star"})";
    defaults.setData(FolderStore::settingsKey,
                     saved(std::string(R"([{"id":")") + kFolderA + R"(","name":"Clients","icon":"briefcase"},)" + later
                               + "]",
                           std::string(R"({")") + kGuide1 + R"(":")" + kFolderA + R"(",")" + kGuide2 + R"(":")"
                               + kFolderB + R"("})"));
    {
        FolderStore store(defaults);
        ASSERT_EQ(store.folders().size(), 1u);
        EXPECT_EQ(store.unreadableFolderCount(), 1u);
        EXPECT_FALSE(store.folderID(id(kGuide2)));
        store.createFolder("New", FolderIcon::folder);
        store.assign({id(kGuide3)}, store.folders().back().id);
    }
    const auto json = nlohmann::json::parse(*defaults.data(FolderStore::settingsKey));
    ASSERT_EQ(json["folders"].size(), 3u);
    EXPECT_NE(std::find(json["folders"].begin(), json["folders"].end(), nlohmann::json::parse(later)),
              json["folders"].end());
    EXPECT_EQ(json["assignments"][kGuide2], kFolderB);
    EXPECT_EQ(json["assignments"][kGuide1], kFolderA);
}

// A folder with an icon of a later version was hidden, and creating any
// folder deleted it and the guides filed in it. It is listed with the
// standard icon, its guides stay in it, and its own icon is stored back
// until the user picks another.
struct UnknownIconCase {
    const char* name;
    std::function<void(FolderStore&)> change;
    const char* storedIcon; // the icon text saved afterwards
    std::size_t folders;    // listed afterwards
};

void PrintTo(const UnknownIconCase& c, std::ostream* os) { *os << c.name; }

class FolderWithAnUnknownIcon : public ::testing::TestWithParam<UnknownIconCase> {};

TEST_P(FolderWithAnUnknownIcon, IsListedWithItsGuidesAndItsIconIsKept)
{
    auto defaults = UserDefaults::inMemory();
    defaults.setData(FolderStore::settingsKey,
                     saved(std::string(R"([{"id":")") + kFolderA + R"(","name":"Later","icon":"hologram"},{"id":")"
                               + kFolderB + R"(","name":"Team","icon":"team"}])",
                           std::string(R"({")") + kGuide1 + R"(":")" + kFolderA + R"(",")" + kGuide2 + R"(":")"
                               + kFolderB + R"("})"));
    {
        FolderStore store(defaults);
        ASSERT_EQ(store.folders().size(), 2u);
        EXPECT_EQ(store.folders()[0].name, "Later");
        EXPECT_EQ(store.folders()[0].icon, FolderIcon::folder);
        EXPECT_EQ(store.unreadableFolderCount(), 0u);
        EXPECT_EQ(store.folderID(id(kGuide1)), id(kFolderA));
        GetParam().change(store);
        EXPECT_EQ(store.folders().size(), GetParam().folders);
    }
    const auto json = nlohmann::json::parse(*defaults.data(FolderStore::settingsKey));
    ASSERT_EQ(json["folders"].size(), GetParam().folders);
    if (GetParam().storedIcon) {
        EXPECT_EQ(json["folders"][0]["id"], kFolderA);
        EXPECT_EQ(json["folders"][0]["icon"], GetParam().storedIcon);
        EXPECT_EQ(json["assignments"][kGuide1], kFolderA);
    } else {
        EXPECT_FALSE(json["assignments"].contains(kGuide1));
    }
    EXPECT_EQ(json["assignments"][kGuide2], kFolderB);
    // Read again, the folder is still listed.
    FolderStore reopened(defaults);
    EXPECT_EQ(reopened.folders().size(), GetParam().folders);
}

INSTANTIATE_TEST_SUITE_P(
    FolderStore, FolderWithAnUnknownIcon,
    ::testing::Values(
        UnknownIconCase{"CreatingAnotherFolder",
                        [](FolderStore& s) { s.createFolder("New", FolderIcon::star); }, "hologram", 3},
        UnknownIconCase{"FilingAGuide", [](FolderStore& s) { s.assign({id(kGuide3)}, id(kFolderB)); }, "hologram", 2},
        UnknownIconCase{"RenamingIt",
                        [](FolderStore& s) { s.updateFolder(id(kFolderA), "Renamed", FolderIcon::folder); },
                        "hologram", 2},
        UnknownIconCase{"ChoosingAnotherIcon",
                        [](FolderStore& s) { s.updateFolder(id(kFolderA), "Later", FolderIcon::book); }, "book", 2},
        UnknownIconCase{"DeletingIt", [](FolderStore& s) { s.deleteFolder(id(kFolderA)); }, nullptr, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderStore, CreateEditDeleteAndSaveRoundTrip)
{
    test::TempDir dir;
    const auto file = dir / "settings.json";
    Uuid clients;
    {
        UserDefaults defaults(file);
        SaveCounter counter(defaults);
        FolderStore store(defaults);
        int changes = 0;
        QObject::connect(&store, &FolderStore::foldersChanged, [&] { ++changes; });

        clients = store.createFolder(" \nClients \n", FolderIcon::briefcase).id;
        store.createFolder("Team", FolderIcon::team);
        EXPECT_EQ(store.folders().back().name, "Team");
        EXPECT_EQ(store.folders().front().name, "Clients");
        EXPECT_EQ(counter.saves, 2);
        EXPECT_EQ(changes, 2);

        store.updateFolder(Uuid::random(), "Nobody", FolderIcon::star); // no such folder
        EXPECT_EQ(counter.saves, 2);
        store.updateFolder(clients, "  Customers ", FolderIcon::star);
        EXPECT_EQ(store.folder(clients)->name, "Customers");
        EXPECT_EQ(store.folder(clients)->icon, FolderIcon::star);

        store.assign({id(kGuide1), id(kGuide2), id(kGuide3)}, clients);
        const int before = counter.saves;
        store.setFolders(store.folders()); // equal value: no notification
        EXPECT_EQ(changes, 3);
        store.pruneFolderAssignments({Uuid::random()}); // none filed: no save
        EXPECT_EQ(counter.saves, before);
        store.pruneFolderAssignments({id(kGuide3), Uuid::random()});
        EXPECT_EQ(counter.saves, before + 1);
        EXPECT_FALSE(store.folderID(id(kGuide3)));
    }
    UserDefaults reopened(file);
    FolderStore store(reopened);
    ASSERT_EQ(store.folders().size(), 2u);
    EXPECT_EQ(store.folderID(id(kGuide1)), clients);

    SaveCounter counter(reopened);
    store.deleteFolder(clients);
    EXPECT_EQ(store.folders().size(), 1u);
    EXPECT_FALSE(store.folderID(id(kGuide1)));
    EXPECT_FALSE(store.folderID(id(kGuide2)));
    store.deleteFolder(Uuid::random()); // matches nothing, still saves
    EXPECT_EQ(counter.saves, 2);
}

TEST(FolderIcon, SymbolsLabelsAndOrder)
{
    EXPECT_EQ(symbolName(FolderIcon::code), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(label(FolderIcon::code), "Code");
    EXPECT_EQ(symbolName(FolderIcon::book), "book.closed");
    const auto all = allCases<FolderIcon>();
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), FolderIcon::folder);
    EXPECT_EQ(all.back(), FolderIcon::help);
    for (auto icon : all) {
        EXPECT_EQ(enumFromString<FolderIcon>(toString(icon)), icon);
        EXPECT_FALSE(label(icon).empty());
    }
}
