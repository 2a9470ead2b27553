#include "LoopbackServer.h"
#include "QtTestSupport.h"
#include "TarArchive.h"

#include "ondevice/LanguageModelStore.h"
#include "ondevice/ModelDownloadError.h"
#include "ondevice/WhisperModelStore.h"
#include "ondevice/WhisperRuntime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quorva {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;
using test::tarOf;

// Serves a model list, archives and hub files on 127.0.0.1.
struct ModelServer {
    std::mutex mutex;
    int manifestStatus = 404;
    std::string manifest;
    std::map<std::string, std::string> files; // path -> bytes
    std::atomic<int> archiveRequests = 0;
    LoopbackServer server{[this](const LoopbackServer::Request& r) {
        std::lock_guard lock(mutex);
        if (r.path == "/models.json")
            return LoopbackServer::Response{manifestStatus, {}, manifest};
        auto it = files.find(r.path);
        if (it == files.end())
            return LoopbackServer::Response{404, {}, ""};
        if (r.method == "GET")
            archiveRequests += 1;
        return LoopbackServer::file(it->second, r);
    }};

    void publish(const std::string& id, const std::string& folder, const std::string& tar, const std::string& sha)
    {
        std::lock_guard lock(mutex);
        files["/" + id + ".tar"] = tar;
        nlohmann::json models;
        models[id] = {{"id", id},   {"folder", folder}, {"version", "v1"}, {"url", server.url("/" + id + ".tar")},
                      {"size", tar.size()}, {"sha256", sha}};
        manifest = nlohmann::json{{"schemaVersion", 1}, {"models", models}}.dump();
        manifestStatus = 200;
    }
    DownloadEnvironment environment()
    {
        DownloadEnvironment env;
        env.clock = std::make_shared<test::ManualClock>();
        env.network = std::make_shared<test::CountingNetwork>();
        env.policy.allowLoopbackHttp = true;
        return env;
    }
    ModelCatalog catalog()
    {
        ModelCatalog c(server.url("/models.json"), environment());
        c.availableCapacity = [](const fs::path&) { return std::optional<std::int64_t>(100000000000LL); };
        return c;
    }
    ModelHub hub() { return ModelHub(server.url("/hub"), environment()); }
};

std::string shaOf(const std::string& bytes, const fs::path& scratch)
{
    std::ofstream(scratch, std::ios::binary) << bytes;
    return sha256OfFile(scratch);
}

struct StoreFixture : ::testing::Test {
    static void SetUpTestSuite() { test::ensureCoreApplication(); }
    test::TempDir dir;
    UserDefaults defaults = UserDefaults::inMemory();
    ModelServer models;
    std::atomic<int> unloads = 0;

    std::unique_ptr<LanguageModelStore> languageStore(std::string modelId = LanguageModelStore::languageModelId)
    {
        return std::make_unique<LanguageModelStore>(
            defaults,
            LanguageModelStore::Services{models.catalog(), models.hub(), [this] { unloads += 1; }, dir.path(),
                                         std::move(modelId)});
    }
    fs::path modelsRoot() const { return dir.path() / "Quorva" / "Models"; }
};

template <typename Store>
void ensureAndWait(Store& store)
{
    bool finished = false;
    auto connection = QObject::connect(&store, &Store::ensureFinished, [&] { finished = true; });
    store.ensureModel();
    ASSERT_TRUE(test::runUntil([&] { return finished; }));
    QObject::disconnect(connection);
}

TEST_F(StoreFixture, FirstStartIsEnabledAndNotDownloaded)
{
    auto store = languageStore();
    EXPECT_TRUE(store->isEnabled());
    EXPECT_EQ(store->state(), LanguageModelStore::State::notDownloaded());
    EXPECT_EQ(store->cacheDirectory(), modelsRoot() / "LanguageModel");
    defaults.setString("improveStepText", "yes"); // not a Bool: reads as on
    EXPECT_TRUE(languageStore()->isEnabled());
    defaults.setBool("improveStepText", false);
    EXPECT_FALSE(languageStore()->isEnabled());
}

TEST_F(StoreFixture, LanguageModelFromTheMakersList)
{
    const std::string tar = tarOf({{"Lang-1/model.gguf", "gguf weights"}});
    models.publish("language", "Lang-1", tar, shaOf(tar, dir / "scratch"));
    auto store = languageStore();
    std::vector<LanguageModelStore::State> seen;
    QObject::connect(store.get(), &LanguageModelStore::stateChanged, [&] { seen.push_back(store->state()); });
    ensureAndWait(*store);
    EXPECT_EQ(store->state(), LanguageModelStore::State::ready());
    const fs::path folder = modelsRoot() / "Language" / "Lang-1";
    EXPECT_EQ(store->readyModelFolder(), folder);
    EXPECT_TRUE(fs::exists(folder / ".quorva-ready"));
    EXPECT_EQ(defaults.string("languageModelFolder"), folder.string());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), LanguageModelStore::State::downloading(0));
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_FALSE(seen[i] == seen[i - 1]); // no notification without a change
    // Ready and complete: a second call changes nothing.
    seen.clear();
    ensureAndWait(*store);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(models.archiveRequests, 1);
}

TEST_F(StoreFixture, LanguageModelFromTheHubWhenTheListLacksIt)
{
    const std::string weights(5000, 'g');
    {
        std::lock_guard lock(models.mutex);
        models.files[std::string("/hub/") + LanguageModelStore::languageModelId + "/resolve/main/"
                     + LanguageModelStore::languageModelFile] = weights;
    }
    auto store = languageStore();
    ensureAndWait(*store);
    ASSERT_EQ(store->state(), LanguageModelStore::State::ready()) << store->state().message;
    const auto folder = store->readyModelFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->string().rfind((modelsRoot() / "LanguageModel").string(), 0), 0u);
    EXPECT_EQ(fs::file_size(*folder / LanguageModelStore::languageModelFile), weights.size());
}

TEST_F(StoreFixture, FailedDownloadEndsInFailedWithTheMessage)
{
    auto store = languageStore();
    ensureAndWait(*store); // neither list nor hub has the model: the hub answers 404
    EXPECT_EQ(store->state(), LanguageModelStore::State::failed(ModelDownloadError::server(404).what()));
    EXPECT_FALSE(defaults.contains("languageModelFolder"));
}

TEST_F(StoreFixture, BadModelIdIsReported)
{
    auto store = languageStore("not-a-repository");
    ensureAndWait(*store);
    EXPECT_EQ(store->state(), LanguageModelStore::State::failed("The language model name is invalid."));
}

TEST_F(StoreFixture, ArchiveWithoutModelFileIsIncomplete)
{
    const std::string tar = tarOf({{"Lang-1/config.json", "{}"}});
    models.publish("language", "Lang-1", tar, shaOf(tar, dir / "scratch"));
    auto store = languageStore();
    ensureAndWait(*store);
    EXPECT_EQ(store->state(), LanguageModelStore::State::failed(
                                  ModelDownloadError::incomplete("a language model file").what()));
    EXPECT_FALSE(fs::exists(modelsRoot() / "Language" / "Lang-1"));
}

TEST_F(StoreFixture, FolderChecks)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        bool complete;
    };
    const Case cases[] = {
        {{{"model.gguf", "w"}}, true},
        {{{"config.json", "{}"}, {"tokenizer.json", "{}"}}, false},
        {{{"a.gguf", "w"}, {"b.gguf", ""}}, false},
        {{}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path folder = dir / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        for (const auto& [name, content] : c.files)
            std::ofstream(folder / name) << content;
        EXPECT_EQ(LanguageModelStore::isLanguageModelFolderComplete(folder), c.complete) << folder;
    }
    EXPECT_FALSE(LanguageModelStore::isLanguageModelFolderComplete(dir / "missing"));
}

TEST_F(StoreFixture, SavedFolderWithoutMarkerIsNotReadyAndIsKept)
{
    const fs::path folder = modelsRoot() / "Language" / "Old";
    fs::create_directories(folder);
    std::ofstream(folder / "model.gguf") << "w";
    defaults.setString("languageModelFolder", folder.string());
    auto store = languageStore();
    EXPECT_FALSE(store->isModelReady());
    EXPECT_EQ(store->state(), LanguageModelStore::State::notDownloaded());
    ensureAndWait(*store); // downloads again (and fails here), leaving the old folder alone
    EXPECT_TRUE(fs::exists(folder / "model.gguf"));
}

TEST_F(StoreFixture, IncompleteReadyFolderIsDeletedAndDownloadedAgain)
{
    const fs::path folder = modelsRoot() / "Language" / "Old";
    fs::create_directories(folder);
    std::ofstream(folder / "model.gguf") << "";
    std::ofstream(folder / ".quorva-ready");
    defaults.setString("languageModelFolder", folder.string());
    auto store = languageStore();
    EXPECT_EQ(store->state(), LanguageModelStore::State::ready());
    const std::string tar = tarOf({{"Lang-2/model.gguf", "w"}});
    models.publish("language", "Lang-2", tar, shaOf(tar, dir / "scratch"));
    ensureAndWait(*store);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(store->readyModelFolder(), modelsRoot() / "Language" / "Lang-2");
}

// A folder marked ready whose model the engine can't load stops counting as
// ready; the next attempt gets the model again.
TEST_F(StoreFixture, UnloadableReadyFolderIsNotReadyAndIsFetchedAgain)
{
    const fs::path folder = modelsRoot() / "Language" / "Old";
    fs::create_directories(folder);
    std::ofstream(folder / "model.gguf") << "not a model";
    std::ofstream(folder / ".quorva-ready");
    defaults.setString("languageModelFolder", folder.string());
    auto store = languageStore();
    ASSERT_EQ(store->readyModelFolder(), folder);
    store->reportUnloadable(modelsRoot() / "Language" / "Other", "no");
    EXPECT_TRUE(store->isModelReady()); // another folder: nothing changes

    store->reportUnloadable(folder, "The language model couldn\u2019t be loaded.");
    EXPECT_FALSE(store->isModelReady());
    EXPECT_EQ(store->state(), LanguageModelStore::State::failed("The language model couldn\u2019t be loaded."));

    const std::string tar = tarOf({{"Lang-3/model.gguf", "w"}});
    models.publish("language", "Lang-3", tar, shaOf(tar, dir / "scratch"));
    ensureAndWait(*store);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(store->readyModelFolder(), modelsRoot() / "Language" / "Lang-3");
    EXPECT_EQ(store->state(), LanguageModelStore::State::ready());
}

TEST_F(StoreFixture, SettingOutsideTheModelsFolderIsNeverDeleted)
{
    const fs::path outside = dir / "precious";
    fs::create_directories(outside);
    std::ofstream(outside / "model.gguf") << "";
    std::ofstream(outside / ".quorva-ready");
    defaults.setString("languageModelFolder", outside.string());
    auto store = languageStore();
    ensureAndWait(*store);
    EXPECT_TRUE(fs::exists(outside / "model.gguf"));
    EXPECT_FALSE(defaults.contains("languageModelFolder"));
}

TEST_F(StoreFixture, EnsureTwiceStartsOneDownloadAndOffChangesNothing)
{
    const std::string tar = tarOf({{"Lang-1/model.gguf", "w"}});
    models.publish("language", "Lang-1", tar, shaOf(tar, dir / "scratch"));
    auto store = languageStore();
    store->ensureModel();
    EXPECT_EQ(store->state().kind, LanguageModelStore::State::Kind::downloading);
    store->ensureModel(); // returns at once
    ASSERT_TRUE(test::runUntil([&] { return store->state() == LanguageModelStore::State::ready(); }));
    EXPECT_EQ(models.archiveRequests, 1);

    auto off = languageStore();
    defaults.remove("languageModelFolder");
    off->setEnabled(false);
    EXPECT_FALSE(defaults.boolValue("improveStepText").value());
    off->ensureModel();
    EXPECT_EQ(off->state(), LanguageModelStore::State::ready()); // unchanged
    ASSERT_TRUE(test::runUntil([&] { return unloads == 1; }));
}

// ---- Speech model store ----

class PreparingRuntime final : public SpeechRuntime {
public:
    std::shared_ptr<SpeechPipeline> createPipeline(const SpeechPipelineConfiguration& configuration) override
    {
        preparations += 1;
        lastConfiguration = configuration;
        if (failures > 0) {
            failures -= 1;
            throw std::runtime_error("The model could not be prepared.");
        }
        return nullptr;
    }
    std::atomic<int> preparations = 0;
    std::atomic<int> failures = 0;
    SpeechPipelineConfiguration lastConfiguration;
};

struct SpeechStoreFixture : StoreFixture {
    std::shared_ptr<PreparingRuntime> runtime = std::make_shared<PreparingRuntime>();
    std::unique_ptr<WhisperModelStore> speechStore()
    {
        return std::make_unique<WhisperModelStore>(
            defaults, WhisperModelStore::Services{models.catalog(), models.hub(), runtime, dir.path()});
    }
    fs::path completeFolder(const std::string& name)
    {
        const fs::path folder = modelsRoot() / "Speech" / name;
        fs::create_directories(folder);
        std::ofstream(folder / WhisperRuntime::modelFileName) << "model";
        return folder;
    }
};

TEST_F(SpeechStoreFixture, SavedCompleteFolderIsPreparedWithoutDownload)
{
    const fs::path folder = completeFolder("S");
    defaults.setString("whisperModelFolder", folder.string());
    auto store = speechStore();
    EXPECT_EQ(store->state(), WhisperModelStore::State::notDownloaded());
    std::vector<WhisperModelStore::State::Kind> kinds;
    QObject::connect(store.get(), &WhisperModelStore::stateChanged, [&] { kinds.push_back(store->state().kind); });
    ensureAndWait(*store);
    using Kind = WhisperModelStore::State::Kind;
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::downloading, Kind::preparing, Kind::ready}));
    EXPECT_TRUE(fs::exists(folder / ".quorva-ready"));
    EXPECT_EQ(models.archiveRequests, 0);
    EXPECT_EQ(runtime->lastConfiguration.modelFolder, folder);
    EXPECT_EQ(runtime->lastConfiguration.tokenizerFolder, modelsRoot()); // no "tokenizer" folder
    EXPECT_EQ(store->location(), (SpeechModelLocation{folder, modelsRoot()}));
    // Ready: a later call stays ready without a notification.
    kinds.clear();
    ensureAndWait(*store);
    EXPECT_TRUE(kinds.empty());
}

TEST_F(SpeechStoreFixture, ArchiveFromTheListIsInstalledPreparedAndSaved)
{
    const std::string tar = tarOf({{"Speech-1/ggml-model.bin", "weights"}, {"Speech-1/tokenizer/vocab", "v"}});
    models.publish("speech", "Speech-1", tar, shaOf(tar, dir / "scratch"));
    auto store = speechStore();
    ensureAndWait(*store);
    ASSERT_EQ(store->state(), WhisperModelStore::State::ready()) << store->state().message;
    const fs::path folder = modelsRoot() / "Speech" / "Speech-1";
    EXPECT_EQ(store->savedModelFolder(), folder);
    EXPECT_EQ(store->tokenizerBase(), folder / "tokenizer");
    EXPECT_TRUE(store->isModelReady());
}

TEST_F(SpeechStoreFixture, DownloadedFolderMissingTheModelFileFails)
{
    const std::string tar = tarOf({{"Speech-1/readme.txt", "no model"}});
    models.publish("speech", "Speech-1", tar, shaOf(tar, dir / "scratch"));
    auto store = speechStore();
    ensureAndWait(*store);
    EXPECT_EQ(store->state(), WhisperModelStore::State::failed(ModelDownloadError::incomplete("ggml-model.bin").what()));
    EXPECT_FALSE(fs::exists(modelsRoot() / "Speech" / "Speech-1"));
    EXPECT_FALSE(defaults.contains("whisperModelFolder"));
}

TEST_F(SpeechStoreFixture, PreparationFailingTwiceDownloadsOnceMoreThenFails)
{
    const std::string tar = tarOf({{"Speech-1/ggml-model.bin", "weights"}});
    models.publish("speech", "Speech-1", tar, shaOf(tar, dir / "scratch"));
    runtime->failures = 2;
    auto store = speechStore();
    ensureAndWait(*store);
    EXPECT_EQ(store->state(), WhisperModelStore::State::failed("The model could not be prepared."));
    EXPECT_EQ(runtime->preparations, 2);
    EXPECT_EQ(models.archiveRequests, 2);
    EXPECT_FALSE(fs::exists(modelsRoot() / "Speech" / "Speech-1"));
    EXPECT_FALSE(defaults.contains("whisperModelFolder"));
}

TEST_F(SpeechStoreFixture, MarkerWithMissingFileDownloadsAgain)
{
    const fs::path folder = completeFolder("Old");
    std::ofstream(folder / ".quorva-ready");
    std::ofstream(folder / WhisperRuntime::modelFileName, std::ios::trunc); // now empty
    defaults.setString("whisperModelFolder", folder.string());
    auto store = speechStore();
    EXPECT_EQ(store->state(), WhisperModelStore::State::ready());
    const std::string tar = tarOf({{"Speech-1/ggml-model.bin", "weights"}});
    models.publish("speech", "Speech-1", tar, shaOf(tar, dir / "scratch"));
    ensureAndWait(*store);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(store->savedModelFolder(), modelsRoot() / "Speech" / "Speech-1");
}

TEST_F(SpeechStoreFixture, StaleSettingCountsAsNothingSaved)
{
    defaults.setString("whisperModelFolder", (dir / "gone").string());
    auto store = speechStore();
    EXPECT_FALSE(store->savedModelFolder());
    EXPECT_FALSE(store->isModelReady());
    EXPECT_EQ(store->tokenizerBase(), modelsRoot());
    EXPECT_EQ(WhisperModelStore::missingModelFile(dir / "gone"), "ggml-model.bin");
}

TEST_F(SpeechStoreFixture, HubDownloadGoesUnderModelsRepositoryVariant)
{
    {
        std::lock_guard lock(models.mutex);
        models.files[std::string("/hub/") + WhisperModelStore::hubRepository + "/resolve/main/"
                     + WhisperModelStore::hubFile] = "weights";
    }
    auto store = speechStore();
    ensureAndWait(*store);
    ASSERT_EQ(store->state(), WhisperModelStore::State::ready()) << store->state().message;
    EXPECT_EQ(store->savedModelFolder(),
              modelsRoot() / "models" / WhisperModelStore::hubRepository / WhisperModelStore::variant);
}

} // namespace
} // namespace quorva
