#include "PinFixtures.h"
#include "pins/LocalGuidePinRepository.h"
#include "pins/PinStore.h"
#include "support/TempDir.h"

#include "model/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorva {
namespace {

using test::at;
using test::samplePagePin;
using test::sampleAppPin;
using test::TempDir;
using test::writeText;

class PinsFileTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return dir / "Quorva" / "Pins"; }
    std::filesystem::path file() const { return folder() / "pins.json"; }
    LocalGuidePinRepository repository() { return LocalGuidePinRepository(folder(), [] { return at("2025-03-09T14:05:00Z"); }); }
    std::string fileWith(std::int64_t schema, std::vector<GuidePin> pins)
    {
        PinsFileContents c;
        c.schemaVersion = schema;
        c.pins = std::move(pins);
        return encodePinsFile(c);
    }
    TempDir dir;
};

TEST_F(PinsFileTest, NoFileGivesEmptyListAndFirstSaveCreatesIt)
{
    auto repo = repository();
    EXPECT_TRUE(repo.allPins().empty());
    EXPECT_FALSE(std::filesystem::exists(folder()));
    repo.save(samplePagePin());
    const auto contents = decodePinsFile(readFile(file()));
    EXPECT_EQ(contents.schemaVersion, 2);
    EXPECT_EQ(contents.pins, std::vector<GuidePin>{samplePagePin()});
    EXPECT_TRUE(contents.deleted.empty());
    EXPECT_NE(readFile(file()).find("\"normalizedURL\": \"example.com/expenses/new\""), std::string::npos)
        << "slashes are written unescaped";
}

struct BrokenFile {
    const char* name;
    std::string text;
};

void PrintTo(const BrokenFile& c, std::ostream* out)
{
    *out << c.name;
}

class BrokenPinsFile : public PinsFileTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenPinsFile, IsSetAsideAndAFreshListStarts)
{
    writeText(file(), GetParam().text);
    auto repo = repository();
    EXPECT_TRUE(repo.allPins().empty());
    const auto aside = folder() / "pins.corrupt-2025-03-09T14-05-00Z.json";
    EXPECT_EQ(repo.setAsideFile(), aside);
    ASSERT_TRUE(repo.damagedFile()); // for the user's notice
    EXPECT_EQ(repo.damagedFile()->file, file());
    EXPECT_EQ(repo.damagedFile()->copy, aside);
    EXPECT_EQ(readFile(aside), GetParam().text);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(repo.readOnlyReason(), std::nullopt);
    repo.save(sampleAppPin());
    EXPECT_EQ(repo.allPins().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenPinsFile,
    ::testing::Values(BrokenFile{"NotJson", "{ nope"}, BrokenFile{"Empty", ""},
                      BrokenFile{"NoDeletedKey", R"({"pins": [], "schemaVersion": 2})"},
                      BrokenFile{"FractionalDate", R"({"deleted": {"X": "2025-03-09T14:05:00.25Z"}, "pins": [], "schemaVersion": 2})"},
                      BrokenFile{"NewerSchemaUndecodable", R"({"pins": [], "schemaVersion": 3})"},
                      BrokenFile{"NestedTooDeep", R"({"deleted": {}, "pins": )" + std::string(200'000, '[') +
                                                      std::string(200'000, ']') + R"(, "schemaVersion": 2})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pins save cut short by a killed process leaves its temporary file beside
// pins.json; the next load removes it, as the guide folders' are.
TEST_F(PinsFileTest, LoadRemovesTemporaryFilesOfKilledSaves)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    writeText(file(), fileWith(2, {samplePagePin()}));
    const auto leftover = folder() / (".pins.json.tmp-" + std::to_string(child) + "-0123456789ab");
    writeText(leftover, "{\"pins\": [");
    const auto unrelated = folder() / "notes.txt";
    writeText(unrelated, "kept");
    auto repo = repository();
    EXPECT_EQ(repo.allPins(), std::vector<GuidePin>{samplePagePin()});
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
}

TEST_F(PinsFileTest, SetAsideNeverReplacesAnEarlierSetAsideFile)
{
    writeText(folder() / "pins.corrupt-2025-03-09T14-05-00Z.json", "earlier");
    writeText(file(), "broken");
    auto repo = repository();
    repo.allPins();
    EXPECT_EQ(readFile(folder() / "pins.corrupt-2025-03-09T14-05-00Z.json"), "earlier");
    EXPECT_EQ(repo.setAsideFile(), folder() / "pins.corrupt-2025-03-09T14-05-00Z-2.json");
    EXPECT_EQ(readFile(*repo.setAsideFile()), "broken");
}

TEST_F(PinsFileTest, NewerSchemaIsReadOnlyAndNeverSetAside)
{
    const std::string text = fileWith(3, {samplePagePin()});
    writeText(file(), text);
    auto repo = repository();
    EXPECT_EQ(repo.allPins(), std::vector<GuidePin>{samplePagePin()});
    try {
        repo.save(sampleAppPin());
        FAIL() << "a newer file was changed";
    } catch (const PinStorageError& error) {
        EXPECT_EQ(error.kind(), PinStorageError::Kind::readOnly);
        EXPECT_STREQ(error.what(), "Your pins were saved by a newer version of Quorva, so this version can't change "
                                   "them. Update Quorva to edit pins.");
    }
    EXPECT_THROW(repo.remove(samplePagePin().id), PinStorageError);
    EXPECT_EQ(readFile(file()), text);
    EXPECT_FALSE(repo.setAsideFile());
    EXPECT_FALSE(repo.damagedFile());
}

// A file that is there but can't be read must not be replaced by an empty
// list on the next save: the repository refuses changes instead.
TEST_F(PinsFileTest, UnreadableFileMakesTheRepositoryReadOnly)
{
    std::filesystem::create_directories(file()); // a folder where the file should be
    auto repo = repository();
    EXPECT_TRUE(repo.allPins().empty());
    EXPECT_TRUE(repo.readOnlyReason());
    try {
        repo.save(samplePagePin());
        FAIL();
    } catch (const PinStorageError& error) {
        EXPECT_EQ(error.kind(), PinStorageError::Kind::unreadable);
    }
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

// pins.json as a symbolic link (to a file kept in a synchronised folder, say)
// was replaced by a regular file on the next save. Like settings.json, it is
// read and never written; a damaged target is neither set aside nor replaced.
TEST_F(PinsFileTest, ASymbolicLinkIsReadButNeverReplaced)
{
    struct LinkedCase {
        const char* name;
        std::string target;
        std::vector<GuidePin> pins;
    };
    const std::vector<LinkedCase> cases = {{"ALinkToAGoodList", fileWith(2, {samplePagePin()}), {samplePagePin()}},
                                           {"ALinkToADamagedList", "broken\n", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        const auto target = dir / (std::string(c.name) + ".json");
        writeText(target, c.target);
        std::filesystem::create_symlink(target, file());
        auto repo = repository();
        EXPECT_EQ(repo.allPins(), c.pins);
        ASSERT_TRUE(repo.readOnlyReason());
        EXPECT_NE(repo.readOnlyReason()->find("symbolic link"), std::string::npos) << *repo.readOnlyReason();
        try {
            repo.save(sampleAppPin());
            FAIL() << "the link was written";
        } catch (const PinStorageError& error) {
            EXPECT_EQ(error.kind(), PinStorageError::Kind::linked);
        }
        EXPECT_THROW(repo.remove(samplePagePin().id), PinStorageError);
        EXPECT_TRUE(std::filesystem::is_symlink(file()));
        EXPECT_EQ(std::filesystem::read_symlink(file()), target);
        EXPECT_EQ(readFile(target), c.target);
        EXPECT_FALSE(repo.setAsideFile());
    }
}

TEST_F(PinsFileTest, FileThatCantBeSetAsideIsKeptAndNotOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions don't bind the superuser";
    writeText(file(), "broken");
    ::chmod(folder().c_str(), 0555); // can't rename inside
    auto repo = repository();
    EXPECT_TRUE(repo.allPins().empty());
    EXPECT_THROW(repo.save(samplePagePin()), PinStorageError);
    ::chmod(folder().c_str(), 0755);
    EXPECT_EQ(readFile(file()), "broken");
    ASSERT_TRUE(repo.damagedFile());
    EXPECT_FALSE(repo.damagedFile()->copy);
}

TEST_F(PinsFileTest, OldSchemaIsWrittenBackUnchanged)
{
    writeText(file(), fileWith(1, {}));
    auto repo = repository();
    repo.save(samplePagePin());
    EXPECT_EQ(decodePinsFile(readFile(file())).schemaVersion, 1);
}

TEST_F(PinsFileTest, SaveReplacesInPlaceAppendsNewAndClearsMarker)
{
    auto repo = repository();
    GuidePin a = samplePagePin(), b = sampleAppPin();
    repo.save(a);
    repo.save(b);
    repo.remove(a.id);
    EXPECT_TRUE(decodePinsFile(readFile(file())).deleted.count(a.id.toString()));
    repo.save(a);
    b.revision = 9;
    repo.save(b);
    EXPECT_EQ(repo.allPins(), (std::vector<GuidePin>{b, a}));
    EXPECT_FALSE(decodePinsFile(readFile(file())).deleted.count(a.id.toString()));
}

TEST_F(PinsFileTest, RemovingUnknownIdStillRecordsMarker)
{
    auto repo = repository();
    const Uuid id = test::uuid("00000000-0000-0000-0000-000000000001");
    repo.remove(id);
    EXPECT_EQ(decodePinsFile(readFile(file())).deleted.at(id.toString()), at("2025-03-09T14:05:00Z"));
}

TEST_F(PinsFileTest, ExtraTopLevelKeysAreDroppedOnWrite)
{
    writeText(file(), R"({"deleted": {}, "pins": [], "schemaVersion": 2, "extra": true})");
    auto repo = repository();
    repo.save(samplePagePin());
    EXPECT_EQ(readFile(file()).find("extra"), std::string::npos);
}

TEST_F(PinsFileTest, FailedWriteKeepsEarlierContents)
{
    auto repo = repository();
    repo.save(samplePagePin());
    std::filesystem::remove(file());
    std::filesystem::create_directories(file() / "blocker"); // the rename target is a non-empty folder
    EXPECT_THROW(repo.save(sampleAppPin()), PinStorageError);
    EXPECT_EQ(repo.allPins(), std::vector<GuidePin>{samplePagePin()});
}

TEST(PinsFileName, SetAsideNameUsesDashesForColons)
{
    EXPECT_EQ(LocalGuidePinRepository::setAsideName(at("2025-03-09T14:05:00Z")), "pins.corrupt-2025-03-09T14-05-00Z.json");
}

// --- The store -------------------------------------------------------------

class CountingRepository : public GuidePinRepository {
public:
    std::vector<GuidePin> stored;
    int saves = 0, removes = 0, reads = 0;
    bool readOnly = false;
    std::vector<GuidePin> allPins() override { return ++reads, stored; }
    void save(const GuidePin& pin) override
    {
        if (readOnly)
            throw PinStorageError::readOnly();
        ++saves;
        auto it = std::find_if(stored.begin(), stored.end(), [&](const GuidePin& p) { return p.id == pin.id; });
        if (it != stored.end())
            *it = pin;
        else
            stored.push_back(pin);
    }
    void remove(const Uuid& id) override
    {
        if (readOnly)
            throw PinStorageError::readOnly();
        ++removes;
        std::erase_if(stored, [&](const GuidePin& p) { return p.id == id; });
    }
    std::optional<std::string> readOnlyReason() override { return std::nullopt; }
};

class PinStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<CountingRepository> repo = std::make_shared<CountingRepository>();
    PinStore store{repo, [] { return at("2025-04-01T12:00:00Z"); }};
    int changes = 0;
    void SetUp() override { store.setOnChange([this] { ++changes; }); }
};

TEST_F(PinStoreTest, LoadSortsOldestFirstKeepingTies)
{
    GuidePin newest = samplePagePin(), tieA = sampleAppPin(), tieB = samplePagePin();
    newest.createdAt = at("2025-05-01T00:00:00Z");
    tieA.createdAt = tieB.createdAt = at("2025-01-01T00:00:00Z");
    tieB.id = Uuid::random();
    repo->stored = {newest, tieA, tieB};
    store.load();
    EXPECT_EQ(store.localPins(), (std::vector<GuidePin>{tieA, tieB, newest}));
    EXPECT_TRUE(store.isLoaded());
}

TEST_F(PinStoreTest, RepeatedPinRefreshesTheStoredOne)
{
    const GuidePin stored = samplePagePin();
    repo->stored = {stored};
    GuidePin again = samplePagePin();
    again.id = Uuid::random();
    again.guide.titleAtPinTime = "Renamed";
    again.page.pageTitle.reset();
    again.element.visibleText = "Other text"; // doesn't change the identity key (the DOM id decides)
    again.strength = PinStrength::weak;
    const auto result = store.add(again);
    ASSERT_EQ(result.kind, PinStore::AddResult::Kind::alreadyPinned);
    EXPECT_EQ(result.pin.id, stored.id);
    EXPECT_EQ(result.pin.createdAt, stored.createdAt);
    EXPECT_EQ(result.pin.revision, 2);
    EXPECT_EQ(result.pin.updatedAt, at("2025-04-01T12:00:00Z"));
    EXPECT_EQ(result.pin.guide.titleAtPinTime, "Renamed");
    EXPECT_EQ(result.pin.page.pageTitle, stored.page.pageTitle);
    EXPECT_EQ(result.pin.element, stored.element);
    EXPECT_EQ(result.pin.strength, PinStrength::strong);
    EXPECT_EQ(store.localPins().size(), 1u);
    EXPECT_EQ(changes, 1);
}

struct Variant {
    const char* name;
    std::function<void(GuidePin&)> change;
};

void PrintTo(const Variant& c, std::ostream* out)
{
    *out << c.name;
}

class PinStoreSeparatePins : public PinStoreTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(PinStoreSeparatePins, AreAddedBesideTheStoredPin)
{
    repo->stored = {samplePagePin()};
    GuidePin other = samplePagePin();
    other.id = Uuid::random();
    GetParam().change(other);
    EXPECT_EQ(store.add(other).kind, PinStore::AddResult::Kind::added);
    EXPECT_EQ(store.localPins().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PinStoreSeparatePins,
    ::testing::Values(Variant{"OtherGuide", [](GuidePin& p) { p.guide.sessionID = Uuid::random(); }},
                      Variant{"OtherScope",
                              [](GuidePin& p) {
                                  p.page.match = {URLMatchScope::page, p.page.normalizedURL + "/x"};
                              }},
                      Variant{"OtherElement", [](GuidePin& p) { p.element.domIdentifier = "cancel"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinStoreTest, AddLoadsFirstAndFindsStoredDuplicate)
{
    repo->stored = {samplePagePin()};
    GuidePin again = samplePagePin();
    again.id = Uuid::random();
    EXPECT_FALSE(store.isLoaded());
    EXPECT_EQ(store.add(again).kind, PinStore::AddResult::Kind::alreadyPinned);
    EXPECT_EQ(repo->stored.size(), 1u);
}

TEST_F(PinStoreTest, TwoAddsOfOneElementStoreOnePin)
{
    GuidePin first = samplePagePin(), second = samplePagePin();
    second.id = Uuid::random();
    store.add(first);
    store.add(second);
    EXPECT_EQ(repo->stored.size(), 1u);
}

TEST_F(PinStoreTest, ReadOnlyAddFailsAndLeavesList)
{
    repo->stored = {samplePagePin()};
    store.load();
    repo->readOnly = true;
    GuidePin other = sampleAppPin();
    EXPECT_THROW(store.add(other), PinStorageError);
    EXPECT_EQ(store.localPins(), std::vector<GuidePin>{samplePagePin()});
    EXPECT_EQ(changes, 0);
}

// Before the first load the list is empty; a removal must still find a stored pin.
TEST_F(PinStoreTest, RemoveBeforeFirstLoadRemovesTheStoredPin)
{
    repo->stored = {samplePagePin()};
    store.remove(samplePagePin().id);
    EXPECT_TRUE(repo->stored.empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(PinStoreTest, RemoveUnknownIdTouchesNothing)
{
    store.load();
    store.remove(Uuid::random());
    EXPECT_EQ(repo->removes, 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(PinStoreTest, RemovePinsOfGuidesAndPlacesAndCounts)
{
    GuidePin a = samplePagePin(), b = samplePagePin(), app = sampleAppPin(), other = samplePagePin();
    b.id = Uuid::random();
    b.createdAt = at("2025-03-09T15:00:00Z");
    other.id = Uuid::random();
    other.guide.sessionID = Uuid::random();
    repo->stored = {app, b, a, other};
    store.load();
    const std::set<Uuid> guide{a.guide.sessionID};
    EXPECT_EQ(store.pinnedPlaces(guide), (std::vector<std::string>{"example.com", "Text Editor"}));
    EXPECT_EQ(store.pinCounts({a.guide.sessionID, other.guide.sessionID}),
              (std::map<Uuid, int>{{a.guide.sessionID, 3}, {other.guide.sessionID, 1}}));
    store.removePins({Uuid::random()});
    EXPECT_EQ(changes, 0);
    store.removePins(guide);
    EXPECT_EQ(store.localPins(), std::vector<GuidePin>{other});
    EXPECT_EQ(changes, 1);
}

TEST_F(PinStoreTest, OverRealFileRoundTrips)
{
    TempDir dir;
    auto local = std::make_shared<LocalGuidePinRepository>(dir.path());
    PinStore real(local);
    real.add(samplePagePin());
    PinStore reopened(std::make_shared<LocalGuidePinRepository>(dir.path()));
    reopened.load();
    EXPECT_EQ(reopened.localPins(), std::vector<GuidePin>{samplePagePin()});
}

} // namespace
} // namespace quorva
