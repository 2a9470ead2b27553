#include "LoopbackServer.h"
#include "TarArchive.h"

#include "ondevice/ModelDownloadError.h"
#include "ondevice/ModelManifest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quorva {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;
using test::makeTar;
using test::TarEntry;

std::string sha256Of(const std::string& bytes, const fs::path& scratch)
{
    std::ofstream(scratch, std::ios::binary) << bytes;
    return sha256OfFile(scratch);
}

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CatalogFixture : ::testing::Test {
    test::TempDir dir;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::CountingNetwork> network = std::make_shared<test::CountingNetwork>();
    // What the server answers for "/models.json" and "/model.tar".
    std::mutex mutex;
    std::string manifestBody;
    int manifestStatus = 200;
    std::string archive;
    std::vector<std::string> archiveAnswers; // served in turn for successive archive requests
    LoopbackServer server{[this](const LoopbackServer::Request& r) {
        std::lock_guard lock(mutex);
        if (r.path == "/models.json")
            return LoopbackServer::Response{manifestStatus, {}, manifestBody};
        if (r.path == "/model.tar") {
            std::string bytes = archive;
            if (!archiveAnswers.empty()) {
                bytes = archiveAnswers.front();
                if (archiveAnswers.size() > 1 || r.headers.count("range") == 0)
                    archiveAnswers.erase(archiveAnswers.begin());
            }
            return LoopbackServer::file(bytes, r);
        }
        return LoopbackServer::Response{404, {}, ""};
    }};

    ModelCatalog catalog()
    {
        DownloadEnvironment env;
        env.clock = clock;
        env.network = network;
        env.policy.allowLoopbackHttp = true;
        ModelCatalog result(server.url("/models.json"), env);
        result.availableCapacity = [](const fs::path&) { return std::optional<std::int64_t>(100000000000LL); };
        return result;
    }
    ModelManifest::Entry entryFor(const std::string& bytes, const std::string& folder = "Lang-1")
    {
        return {"language", folder, "v1", server.url("/model.tar"), std::int64_t(bytes.size()),
                sha256Of(bytes, dir.path() / "scratch")};
    }
    void publish(const ModelManifest::Entry& entry, const std::string& key = "language")
    {
        nlohmann::json models;
        models[key] = {{"id", entry.id},       {"folder", entry.folder}, {"version", entry.version},
                       {"url", entry.url},     {"size", entry.size},     {"sha256", entry.sha256},
                       {"extra", "ignored"}};
        std::lock_guard lock(mutex);
        manifestBody = nlohmann::json{{"schemaVersion", 1}, {"models", models}}.dump();
    }
};

TEST(Sha256Test, KnownDigests)
{
    test::TempDir dir;
    EXPECT_EQ(sha256Of("abc", dir.path() / "a"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Of("", dir.path() / "b"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_THROW(sha256OfFile(dir.path() / "missing"), std::system_error);
}

TEST(ModelManifestTest, PartFileNameUsesTwelveCharactersOfTheVersion)
{
    ModelManifest::Entry entry{"speech", "Speech-Model", std::string(40, 'f'), "https://x/y.tar", 1, "aa"};
    EXPECT_EQ(entry.partFileName(), ".Speech-Model-ffffffffffff.tar.part");
    entry.version = "v2";
    EXPECT_EQ(entry.partFileName(), ".Speech-Model-v2.tar.part");
}

TEST(ModelManifestTest, SafePathComponents)
{
    for (const char* good : {"Lang-1", "model_v2.bin", "a b"})
        EXPECT_TRUE(isSafePathComponent(good)) << good;
    for (const char* bad : {"", ".", "..", ".hidden", "a/b", "../x", "/abs"})
        EXPECT_FALSE(isSafePathComponent(bad)) << bad;
}

TEST_F(CatalogFixture, FetchCDNEntryFindsTheModel)
{
    const auto entry = entryFor("x");
    publish(entry);
    EXPECT_EQ(catalog().fetchCDNEntry("language"), entry);
    EXPECT_EQ(server.requests().at(0).headers.at("accept"), "application/json");
}

TEST_F(CatalogFixture, FetchCDNEntryAnswersNothingAfterOneFetchForBadLists)
{
    struct Case {
        int status;
        std::string body;
        const char* id;
    };
    const Case cases[] = {
        {200, R"({"schemaVersion":2,"models":{}})", "language"},
        {200, R"({"schemaVersion":1,"models":{}})", "speech"},
        {200, "not json", "language"},
        {200, R"({"schemaVersion":1,"models":{"language":{"id":"language"}}})", "language"},
        {500, "", "language"},
        {404, "", "language"},
    };
    for (const auto& c : cases) {
        const auto before = server.requestCount();
        {
            std::lock_guard lock(mutex);
            manifestStatus = c.status;
            manifestBody = c.body;
        }
        EXPECT_EQ(catalog().fetchCDNEntry(c.id), std::nullopt) << c.body;
        EXPECT_EQ(server.requestCount(), before + 1) << c.body;
    }
    EXPECT_EQ(network->waits, 0);
}

TEST_F(CatalogFixture, UnsafeEntriesAreRefused)
{
    auto entry = entryFor("x");
    for (const std::string folder : {"../escape", ".hidden", "a/b"}) {
        entry.folder = folder;
        publish(entry);
        EXPECT_EQ(catalog().fetchCDNEntry("language"), std::nullopt) << folder;
    }
    entry = entryFor("x");
    entry.url = "http://example.com/model.tar"; // not https
    publish(entry);
    EXPECT_EQ(catalog().fetchCDNEntry("language"), std::nullopt);
}

TEST_F(CatalogFixture, UnreachableListIsTriedThreeTimes)
{
    std::string url;
    {
        LoopbackServer closed([](const auto&) { return LoopbackServer::Response{}; });
        url = closed.url("/models.json");
    }
    DownloadEnvironment env;
    env.clock = clock;
    env.network = network;
    env.policy.allowLoopbackHttp = true;
    ModelCatalog unreachable(url, env);
    EXPECT_EQ(unreachable.fetchCDNEntry("speech"), std::nullopt);
    EXPECT_EQ(network->waits, 3);
    EXPECT_EQ(clock->sleeps(), (std::vector<double>{2, 2, 2}));
}

TEST_F(CatalogFixture, InstallsTheArchiveAndCleansLeftovers)
{
    archive = makeTar({{"Lang-1/", "", TarEntry::Type::directory},
                       {"Lang-1/model.gguf", "weights"},
                       {"Lang-1/sub/readme.txt", "hello"},
                       {"other.txt", "discarded"}});
    const auto entry = entryFor(archive);
    const fs::path destination = dir.path() / "Language";
    fs::create_directories(destination / ".unpack-OLD");
    std::ofstream(destination / ".Lang-0-v0.tar.part") << "old";
    fs::create_directories(destination / "Lang-1" / "stale");

    std::vector<double> progress;
    std::mutex progressMutex;
    const fs::path installed = catalog().installModelArchive(entry, destination, [&](double f) {
        std::lock_guard lock(progressMutex);
        progress.push_back(f);
    });
    EXPECT_EQ(installed, destination / "Lang-1");
    EXPECT_EQ(readBytes(installed / "model.gguf"), "weights");
    EXPECT_EQ(readBytes(installed / "sub" / "readme.txt"), "hello");
    EXPECT_FALSE(fs::exists(installed / "stale")); // the old folder was replaced whole
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(destination))
        left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Lang-1"});
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 1.0);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LE(progress[i], 0.99);
}

TEST_F(CatalogFixture, UpperCaseChecksumMatchesAndOwnPartFileIsResumed)
{
    archive = makeTar({{"Lang-1/model.gguf", std::string(100000, 'w')}});
    auto entry = entryFor(archive);
    std::transform(entry.sha256.begin(), entry.sha256.end(), entry.sha256.begin(), ::toupper);
    const fs::path destination = dir.path() / "Language";
    fs::create_directories(destination);
    std::ofstream(destination / entry.partFileName(), std::ios::binary) << archive.substr(0, 4000);
    catalog().installModelArchive(entry, destination, nullptr);
    EXPECT_EQ(readBytes(destination / "Lang-1" / "model.gguf"), std::string(100000, 'w'));
    EXPECT_EQ(server.requests().back().headers.at("range"), "bytes=4000-");
}

TEST_F(CatalogFixture, CorruptArchiveIsFetchedOnceMoreThenFails)
{
    archive = makeTar({{"Lang-1/model.gguf", "weights"}});
    const auto entry = entryFor(archive);
    std::string damaged = archive;
    damaged[600] ^= 0x55;
    archive = damaged;
    const fs::path destination = dir.path() / "Language";
    try {
        catalog().installModelArchive(entry, destination, nullptr);
        FAIL() << "expected a checksum mismatch";
    } catch (const ModelDownloadError& error) {
        EXPECT_EQ(error, ModelDownloadError::checksumMismatch());
    }
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_FALSE(fs::exists(destination / entry.partFileName()));
    EXPECT_FALSE(fs::exists(destination / "Lang-1"));
}

TEST_F(CatalogFixture, DamagedFirstDownloadIsRepairedBySecond)
{
    const std::string good = makeTar({{"Lang-1/model.gguf", "weights"}});
    std::string damaged = good;
    damaged[600] ^= 0x55;
    archiveAnswers = {damaged, good};
    const auto entry = entryFor(good);
    const fs::path installed = catalog().installModelArchive(entry, dir.path() / "Language", nullptr);
    EXPECT_EQ(readBytes(installed / "model.gguf"), "weights");
}

TEST_F(CatalogFixture, ArchiveWithoutTheFolderFailsAndKeepsThePartFile)
{
    archive = makeTar({{"Something-else/model.gguf", "weights"}});
    const auto entry = entryFor(archive);
    const fs::path destination = dir.path() / "Language";
    try {
        catalog().installModelArchive(entry, destination, nullptr);
        FAIL() << "expected an unpack failure";
    } catch (const ModelDownloadError& error) {
        EXPECT_EQ(error, ModelDownloadError::unpackFailed());
    }
    EXPECT_TRUE(fs::exists(destination / entry.partFileName()));
    for (const auto& item : fs::directory_iterator(destination))
        EXPECT_NE(item.path().filename().string().rfind(".unpack-", 0), 0u) << item.path();
}

TEST_F(CatalogFixture, HostileArchivesInstallNothingOutsideTheirFolder)
{
    const fs::path destination = dir.path() / "deep" / "Language";
    const std::vector<std::vector<TarEntry>> hostile = {
        {{"Lang-1/ok.txt", "ok"}, {"../../escaped.txt", "bad"}},
        {{"Lang-1/ok.txt", "ok"}, {"Lang-1/../../../escaped.txt", "bad"}},
        {{(dir.path() / "escaped.txt").string(), "bad"}},
        {{"Lang-1/link", "", TarEntry::Type::symlink, dir.path().string()}, {"Lang-1/link/escaped.txt", "bad"}},
        {{"Lang-1/hard", "", TarEntry::Type::hardlink, "/etc/passwd"}},
    };
    for (const auto& entries : hostile) {
        archive = makeTar(entries);
        const auto entry = entryFor(archive);
        EXPECT_THROW(catalog().installModelArchive(entry, destination, nullptr), ModelDownloadError);
        EXPECT_FALSE(fs::exists(dir.path() / "escaped.txt"));
        EXPECT_FALSE(fs::exists(dir.path() / "deep" / "escaped.txt"));
        EXPECT_FALSE(fs::exists(destination / "Lang-1"));
        fs::remove_all(destination);
    }
}

TEST_F(CatalogFixture, NotEnoughSpaceCountsThePartFile)
{
    ModelManifest::Entry entry{"language", "Lang-1", "v1", server.url("/model.tar"), 2000000000, "00"};
    const fs::path destination = dir.path() / "Language";
    fs::create_directories(destination);
    fs::resize_file((std::ofstream(destination / entry.partFileName()), destination / entry.partFileName()),
                    500000000);
    auto c = catalog();
    c.availableCapacity = [](const fs::path&) { return std::optional<std::int64_t>(3799999999LL); };
    try {
        c.installModelArchive(entry, destination, nullptr);
        FAIL() << "expected not enough space";
    } catch (const ModelDownloadError& error) {
        EXPECT_EQ(error.kind(), ModelDownloadError::Kind::notEnoughSpace);
        EXPECT_NEAR(error.neededGB(), 3.8, 1e-9);
        EXPECT_NE(std::string(error.what()).find("about 3.8 GB"), std::string::npos);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
} // namespace quorva
