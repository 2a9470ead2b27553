#include "model/AtomicFile.h"
#include "model/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace quorva;

TEST(UserDefaults, KeepsValueTypesAcrossAReopen)
{
    test::TempDir dir;
    const auto file = dir / "Quorva" / "settings.json";
    {
        UserDefaults d(file);
        d.setBool("hasFinishedSetup", true);
        d.setInteger("setup.step", 3);
        d.setDouble("ratio", 1.0);
        d.setString("whisperModelFolder", "/models/w");
        d.setData("guides.folders", std::string("\0\x01\xFFjson", 7));
        d.setObject("list", UserDefaults::Value::array({1, "two"}));
    }
    UserDefaults d(file);
    EXPECT_EQ(d.boolValue("hasFinishedSetup"), true);
    EXPECT_EQ(d.integer("setup.step"), 3);
    EXPECT_EQ(d.doubleValue("ratio"), 1.0);
    EXPECT_FALSE(d.integer("ratio")); // a double stays a double
    EXPECT_EQ(d.string("whisperModelFolder"), "/models/w");
    EXPECT_EQ(d.data("guides.folders"), std::string("\0\x01\xFFjson", 7));
    EXPECT_EQ(d.object("list"), UserDefaults::Value::array({1, "two"}));

    // A typed read of another type gives nothing, and so does an unset key.
    EXPECT_FALSE(d.boolValue("setup.step"));
    EXPECT_FALSE(d.string("hasFinishedSetup"));
    EXPECT_FALSE(d.boolValue("missing"));
    EXPECT_TRUE(d.contains("setup.step"));
    d.remove("setup.step");
    EXPECT_FALSE(d.contains("setup.step"));
}

TEST(UserDefaults, TellsObserversOfChanges)
{
    auto d = UserDefaults::inMemory();
    std::vector<std::string> seen;
    const auto observer = d.addObserver([&](const std::string& key) { seen.push_back(key); });
    d.setBool("a", true);
    d.remove("a");
    d.remove("a"); // nothing to remove: no change
    d.removeObserver(observer);
    d.setBool("b", true);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a"}));
}

TEST(UserDefaults, SetsAsideACorruptFileInsteadOfOverwritingIt)
{
    test::TempDir dir;
    const auto file = dir / "settings.json";
    test::writeText(file, "{\"hasFinishedSetup\": tru");
    UserDefaults d(file);
    EXPECT_FALSE(d.contains("hasFinishedSetup"));
    d.setBool("recordNarration", true);
    EXPECT_EQ(readFile(dir / "settings.json.corrupt"), "{\"hasFinishedSetup\": tru");
    EXPECT_EQ(UserDefaults(file).boolValue("recordNarration"), true);
}

// Nested 200,000 levels deep the file used to end the application at start-up, every time:
// it is set aside like any other unreadable settings file.
TEST(UserDefaults, SetsAsideAFileNestedTooDeep)
{
    test::TempDir dir;
    const auto file = dir / "settings.json";
    const std::string deep =
        "{\"hasFinishedSetup\": true, \"x\": " + std::string(200'000, '[') + std::string(200'000, ']') + "}";
    test::writeText(file, deep);
    UserDefaults d(file);
    EXPECT_FALSE(d.contains("hasFinishedSetup"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(readFile(dir / "settings.json.corrupt"), deep);
    d.setBool("recordNarration", true);
    EXPECT_EQ(UserDefaults(file).boolValue("recordNarration"), true);
}

TEST(Base64, RoundTripsEveryLength)
{
    std::string bytes;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
        bytes.push_back(static_cast<char>(i * 37));
    }
    EXPECT_EQ(base64Encode("Man"), "TWFu");
    EXPECT_EQ(base64Encode("Ma"), "TWE=");
    EXPECT_FALSE(base64Decode("TW!u"));
}

// The settings can hold the service's signing key: the file is the owner's
// alone, also when an older build left it readable by everyone.
TEST(UserDefaults, SettingsFileIsReadableByItsOwnerOnly)
{
    test::TempDir dir;
    const auto mode = [](const std::filesystem::path& file) {
        return std::filesystem::status(file).permissions() & std::filesystem::perms::all;
    };
    const auto file = dir / "Quorva" / "settings.json";
    UserDefaults(file).setString("service.signingKey", "secret");
    EXPECT_EQ(mode(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto older = dir / "older.json";
    test::writeText(older, "{\"hasFinishedSetup\": true}");
    std::filesystem::permissions(older, std::filesystem::perms(0644));
    UserDefaults defaults(older);
    defaults.setString("service.signingKey", "secret");
    EXPECT_EQ(mode(older), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(UserDefaults(older).string("service.signingKey"), "secret");
    EXPECT_EQ(UserDefaults(older).boolValue("hasFinishedSetup"), true);
}

// A second damaged settings file used to replace the copy of the first.
TEST(UserDefaults, EachDamagedFileGetsACopyOfItsOwnAndIsReported)
{
    test::TempDir dir;
    const auto file = dir / "settings.json";
    test::writeText(file, "first damaged");
    {
        UserDefaults d(file);
        ASSERT_TRUE(d.problem());
        EXPECT_EQ(d.problem()->file, file);
        EXPECT_EQ(d.problem()->copy, dir / "settings.json.corrupt");
        d.setBool("a", true);
    }
    test::writeText(file, "second damaged");
    UserDefaults d(file);
    ASSERT_TRUE(d.problem());
    EXPECT_EQ(d.problem()->copy, dir / "settings.json.corrupt-2");
    EXPECT_EQ(readFile(dir / "settings.json.corrupt"), "first damaged");
    EXPECT_EQ(readFile(dir / "settings.json.corrupt-2"), "second damaged");
    d.setBool("b", true);
    EXPECT_FALSE(UserDefaults(file).problem()); // reported once: the next start finds a good file
}

// A link in place of the settings file used to be replaced by a regular file.
TEST(UserDefaults, ASymbolicLinkIsReadButNeverReplaced)
{
    test::TempDir dir;
    const auto target = dir / "dotfiles" / "quorva.json";
    test::writeText(target, "{\"hasFinishedSetup\": true}");
    const auto file = dir / "settings.json";
    std::filesystem::create_symlink(target, file);
    UserDefaults d(file);
    EXPECT_EQ(d.boolValue("hasFinishedSetup"), true);
    ASSERT_TRUE(d.problem());
    EXPECT_FALSE(d.problem()->copy);
    d.setBool("recordNarration", false);
    EXPECT_EQ(d.boolValue("recordNarration"), false); // for this run
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readFile(target), "{\"hasFinishedSetup\": true}");
}

// Nested deep, the pretty printer's indentation grew the file with the square of the depth.
TEST(UserDefaults, TheFileSizeFollowsItsContentWhateverTheNesting)
{
    test::TempDir dir;
    const auto file = dir / "settings.json";
    const std::string deep = std::string(400, '[') + std::string(400, ']');
    test::writeText(file, "{\"x\": " + deep + "}");
    UserDefaults d(file);
    ASSERT_TRUE(d.contains("x"));
    d.setBool("a", true);
    EXPECT_LT(std::filesystem::file_size(file), deep.size() + 100);
    EXPECT_EQ(UserDefaults(file).object("x"), d.object("x"));
}

// A settings save killed midway used to leave its temporary file for good.
TEST(UserDefaults, TemporaryFilesOfKilledSavesAreRemovedAtStart)
{
    test::TempDir dir;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(ended, &status, 0);
    const auto leftover = dir / (".settings.json.tmp-" + std::to_string(ended) + "-0123456789ab");
    const auto live = dir / (".settings.json.tmp-" + std::to_string(::getppid()) + "-0123456789ab");
    test::writeText(leftover, "{\"half\": ");
    test::writeText(live, "{\"half\": ");
    test::writeText(dir / "settings.json", "{\"hasFinishedSetup\": true}");
    UserDefaults d(dir / "settings.json");
    EXPECT_EQ(d.boolValue("hasFinishedSetup"), true);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(live));
}
