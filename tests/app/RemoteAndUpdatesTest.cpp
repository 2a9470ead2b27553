#include "AppFakes.h"

#include "app/MemoryPressureMonitor.h"
#include "app/RemoteConfig.h"
#include "app/Trash.h"
#include "publish/GuidePublisher.h"
#include "setup/ResourcesProgress.h"
#include "support/LoopbackHttp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace quorva::test {
namespace {

// --- Remote configuration ------------------------------------------------------

class Remote : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApplication(); }
    std::unique_ptr<RemoteConfig> make(std::string version = "1.5")
    {
        auto config = std::make_unique<RemoteConfig>(defaults, runtime, fetcher, "https://config.example/", version);
        config->onMinimumVersion = [this] { ++minimumCalls; };
        config->onNotice = [this](std::string title, std::string text) { notices.emplace_back(title, text); };
        return config;
    }
    void serve(long status, std::string body) { fetcher->response = HttpResponse{status, std::move(body)}; }

    UserDefaults defaults = UserDefaults::inMemory();
    FakeRuntime runtime;
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    int minimumCalls = 0;
    std::vector<std::pair<std::string, std::string>> notices;
};

TEST_F(Remote, FetchesAtStartWithTheRightRequest)
{
    auto config = make();
    EXPECT_EQ(config->settings(), RemoteSettings{});
    serve(200, R"({"schemaVersion":1,"minimumVersion":"1.2.0"})");
    config->start();
    runtime.drain();
    ASSERT_EQ(fetcher->urls, std::vector<std::string>{"https://config.example/application/config.json"});
    EXPECT_EQ(fetcher->lastHeaders, std::vector<std::string>{"Accept: application/json"});
    EXPECT_EQ(fetcher->lastTimeout, 15);
    EXPECT_EQ(config->settings().minimumVersion, "1.2.0");
    EXPECT_EQ(defaults.data("remoteConfig.cache"), R"({"schemaVersion":1,"minimumVersion":"1.2.0"})");
    EXPECT_EQ(minimumCalls, 0);
    runtime.advance(14400);
    EXPECT_EQ(fetcher->urls.size(), 2u);
}

TEST_F(Remote, OnlySchemaOneWithStatus200IsKept)
{
    auto config = make();
    serve(200, R"({"schemaVersion":1,"integrations":{"box":false}})");
    config->fetch();
    runtime.drain();
    const auto kept = defaults.data("remoteConfig.cache");
    struct Case {
        long status;
        std::string body;
    };
    const Case ignored[] = {{200, R"({"schemaVersion":2,"integrations":{}})"},
                            {500, R"({"schemaVersion":1})"},
                            {304, R"({"schemaVersion":1})"},
                            {200, R"({"schemaVersion":"1"})"},
                            {200, R"({"schemaVersion":1,"integrations":{"box":1}})"},
                            {200, R"({"schemaVersion":1,"notice":{"id":"n"}})"},
                            {200, "not json"}};
    for (const auto& c : ignored) {
        serve(c.status, c.body);
        config->fetch();
        runtime.drain();
        EXPECT_EQ(defaults.data("remoteConfig.cache"), kept) << c.body;
        EXPECT_EQ(config->settings().integrations->at("box"), false) << c.body;
    }
    fetcher->response.reset();
    config->fetch();
    EXPECT_EQ(defaults.data("remoteConfig.cache"), kept);
    // The kept document steers the providers at once.
    const auto offered = offeredProviders(defaults);
    // iCloud Drive is never offered on Linux.
    EXPECT_EQ(offered, (std::vector<IntegrationProvider>{IntegrationProvider::googleDrive, IntegrationProvider::oneDrive}));
    EXPECT_EQ(RemoteConfig::loadCachedSettings(defaults)->integrations->size(), 1u);
}

TEST_F(Remote, UndecodableCacheOffersEverything)
{
    defaults.setData("remoteConfig.cache", "{broken");
    auto config = make();
    EXPECT_EQ(config->settings(), RemoteSettings{});
    // Every provider that exists on Linux (iCloud Drive never does).
    EXPECT_EQ(offeredProviders(defaults),
              (std::vector<IntegrationProvider>{IntegrationProvider::googleDrive, IntegrationProvider::oneDrive,
                                                IntegrationProvider::box}));
}

// A cached value nested 200,000 levels deep was parsed without a bound: a
// stack run out at start-up, or, nested inside a key no one reads, taken as
// good. It is refused like any cache that can't be read.
TEST_F(Remote, ACacheNestedFarTooDeeplyIsRefused)
{
    const std::size_t depth = 200000;
    const std::string nested = R"({"schemaVersion":1,"integrations":{"box":false},"extra":)" + std::string(depth, '[')
                               + std::string(depth, ']') + "}";
    defaults.setData("remoteConfig.cache", nested);
    EXPECT_FALSE(RemoteConfig::loadCachedSettings(defaults));
    auto config = make();
    EXPECT_EQ(config->settings(), RemoteSettings{});
    EXPECT_EQ(offeredProviders(defaults),
              (std::vector<IntegrationProvider>{IntegrationProvider::googleDrive, IntegrationProvider::oneDrive,
                                                IntegrationProvider::box}));
    // The same document fetched is refused too.
    EXPECT_THROW(RemoteSettings::decode(nested), std::runtime_error);
    // At the bound itself a document still reads.
    const std::size_t bound = 500;
    const std::string deepButFine = R"({"schemaVersion":1,"integrations":{"box":false},"extra":)"
                                    + std::string(bound, '[') + std::string(bound, ']') + "}";
    defaults.setData("remoteConfig.cache", deepButFine);
    ASSERT_TRUE(RemoteConfig::loadCachedSettings(defaults));
    EXPECT_EQ(RemoteConfig::loadCachedSettings(defaults)->integrations->size(), 1u);
}

TEST_F(Remote, NoticeShownOncePerIdWithTheDefaultTitle)
{
    auto config = make();
    serve(200, R"({"schemaVersion":1,"notice":{"id":"a","text":"Hello"}})");
    config->fetch();
    runtime.drain();
    serve(200, R"({"schemaVersion":1,"notice":{"id":"a","title":"Changed","text":"Other"}})");
    config->fetch();
    runtime.drain();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (std::pair<std::string, std::string>{"Quorva", "Hello"}));
    EXPECT_EQ(defaults.string("remoteConfig.seenNotice"), "a");
}

TEST_F(Remote, MinimumVersionRepeatsWhileTooOld)
{
    auto config = make("1.9");
    serve(200, R"({"schemaVersion":1,"minimumVersion":"1.10"})");
    config->fetch();
    config->fetch();
    runtime.drain();
    EXPECT_EQ(minimumCalls, 2);
}

TEST_F(Remote, ActivationFetchesOnlyAfterAnHour)
{
    auto config = make();
    serve(200, R"({"schemaVersion":1})");
    config->fetch();
    runtime.advance(3599);
    config->noteActivated();
    runtime.drain();
    EXPECT_EQ(fetcher->urls.size(), 1u);
    runtime.advance(2);
    config->noteActivated();
    runtime.drain();
    EXPECT_EQ(fetcher->urls.size(), 2u);
}

TEST(VersionCompare, Table)
{
    struct Case {
        const char* a;
        const char* b;
        bool older;
    };
    const Case cases[] = {{"1.2", "1.10", true},   {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false},
                          {"1.10", "1.9", false},  {"1.9", "1.10", true},   {"1.2.3-beta", "1.2.1", true},
                          {"?", "0.0.1", true},    {"?", "0", false},       {"1..2", "1.2", false},
                          {"+2", "1", false},      {"-1", "0", true},       {"99999999999999999999", "1", true},
                          {"1.a", "1.0", false},   {".1.", "1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.older) << c.a << " vs " << c.b;
}

TEST_F(Remote, ANoticeWaitsBehindAnUnseenAlert)
{
    TempDir dir;
    AppHarness h(dir.path());
    auto app = h.make();
    app->setAlert(AppAlert::make("Recording failed", "No frames."));
    app->presentRemoteNotice("Quorva", "News");
    EXPECT_EQ(app->alert()->title, "Recording failed");
    app->setAlert(std::nullopt);
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->message, "News");
}

// A fake configuration server on 127.0.0.1: one reply to every request,
// and the last request it read.
class ConfigServer {
public:
    explicit ConfigServer(std::string body) : body_(std::move(body)) {}
    std::string base() const { return listener_.base(); }
    std::optional<ReceivedRequest> lastRequest() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void serve(int client)
    {
        auto request = readHttpRequest(client);
        {
            std::lock_guard lock(mutex_);
            last_ = std::move(request);
        }
        sendHttpReply(client, 200, {{"Content-Type", "application/json"}}, body_);
    }

    std::string body_;
    mutable std::mutex mutex_;
    std::optional<ReceivedRequest> last_;
    LoopbackListener listener_{[this](int client) { serve(client); }}; // last: stops first
};

TEST(CurlFetcher, FetchesFromLoopbackOnlyWhenAllowed)
{
    ensureQtApplication();
    const std::string body = R"({"schemaVersion":1})";
    ConfigServer server(body);
    FakeRuntime runtime;
    CurlHttpFetcher fetcher(runtime, true);
    const std::string url = server.base() + "/application/config.json";
    std::optional<HttpResponse> got;
    std::string error;
    fetcher.get(url, {"Accept: application/json"}, 5, [&](std::optional<HttpResponse> r, std::string e) {
        got = std::move(r);
        error = e;
    });
    runtime.drain();
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, body);
    auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->target, "/application/config.json");
    EXPECT_EQ(request->headers["accept"], "application/json");

    CurlHttpFetcher strict(runtime, false);
    EXPECT_FALSE(strict.accepts(url));
    EXPECT_TRUE(strict.accepts("https://config.example/application/config.json"));
    EXPECT_FALSE(fetcher.accepts("http://127.0.0.10/x"));
    EXPECT_FALSE(fetcher.accepts("http://example.com/x"));
    bool refused = false;
    strict.get(url, {}, 5, [&](std::optional<HttpResponse> r, std::string) { refused = !r; });
    runtime.drain();
    EXPECT_TRUE(refused);
}

// --- Updates ------------------------------------------------------------------

class Updates : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApplication(); }
    std::unique_ptr<UpdateController> make()
    {
        UpdateController::Hooks hooks;
        hooks.isIdle = [this] { return idle; };
        hooks.idleSeconds = [this] { return idleSeconds; };
        hooks.saveOpenDocument = [this] { ++saves; return saveWorks; };
        hooks.showToast = [this](const std::string& text, const std::string&) { toasts.push_back(text); };
        auto controller = std::make_unique<UpdateController>(defaults, runtime, updater, "1.5", hooks);
        controller->start();
        return controller;
    }
    UserDefaults defaults = UserDefaults::inMemory();
    FakeRuntime runtime;
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    bool idle = true;
    double idleSeconds = 0;
    bool saveWorks = true;
    int saves = 0;
    std::vector<std::string> toasts;
};

TEST_F(Updates, SafeMomentTable)
{
    struct Case {
        double waitedHours;
        double idleSeconds;
        bool appIdle;
        bool installs;
    };
    const Case cases[] = {{2, 120, true, false}, {25, 61, true, true}, {25, 59, true, false},
                          {0, 300, true, true},  {0, 300, false, false}, {30, 400, false, false}};
    for (const auto& c : cases) {
        updater = std::make_shared<FakeUpdater>();
        auto controller = make();
        idle = true;
        idleSeconds = 0;
        updater->offer();
        EXPECT_EQ(updater->installs, 0);
        idle = c.appIdle;
        runtime.advance(c.waitedHours * 3600);
        idleSeconds = c.idleSeconds;
        runtime.advance(60);
        EXPECT_EQ(updater->installs, c.installs ? 1 : 0) << c.waitedHours << "h " << c.idleSeconds << "s";
    }
}

TEST_F(Updates, CriticalForcedAndSaveFailure)
{
    auto controller = make();
    idle = false;
    updater->offer(true);
    EXPECT_EQ(updater->installs, 0);
    idle = true;
    saveWorks = false; // unsaved edits must not be lost to the restart
    runtime.advance(60);
    EXPECT_EQ(updater->installs, 0);
    saveWorks = true;
    runtime.advance(60);
    EXPECT_EQ(updater->installs, 1);
    EXPECT_EQ(defaults.string("updates.lastRunVersion"), "1.5");

    // Critical stays for the rest of the run: the next update installs at once.
    updater->offer();
    EXPECT_EQ(updater->installs, 2);
    controller->checkForUpdatesByUser(); // nothing waits: the updater's own check
    EXPECT_EQ(updater->userChecks, 1);
}

TEST_F(Updates, TheSettingsActionInstallsAtOnceWhenIdle)
{
    auto controller = make();
    updater->offer();
    idle = false;
    controller->checkForUpdatesByUser();
    EXPECT_EQ(updater->installs, 0);
    idle = true;
    controller->checkForUpdatesByUser();
    EXPECT_EQ(updater->installs, 1);
    EXPECT_EQ(updater->userChecks, 0);
}

TEST_F(Updates, MinimumVersionMakesTheWaitingUpdateCritical)
{
    auto controller = make();
    const int checks = updater->backgroundChecks;
    controller->checkNow();
    EXPECT_EQ(updater->backgroundChecks, checks + 1);
    updater->offer();
    EXPECT_EQ(updater->installs, 1);
}

TEST_F(Updates, NetworkReturnAndOffBackend)
{
    auto controller = make();
    const int checks = updater->backgroundChecks;
    controller->networkPathChanged(true);
    controller->networkPathChanged(false);
    controller->networkPathChanged(true);
    controller->networkPathChanged(true);
    EXPECT_EQ(updater->backgroundChecks, checks + 1);

    auto off = std::make_shared<OffUpdaterBackend>();
    UpdateController offController(defaults, runtime, off, "1.6", {});
    offController.start();
    EXPECT_FALSE(offController.isRunning());
}

TEST_F(Updates, VersionToastOnlyAfterAChange)
{
    auto first = make();
    runtime.advance(3);
    EXPECT_TRUE(toasts.empty());
    defaults.setString("updates.lastRunVersion", "1.4");
    auto second = make();
    runtime.advance(1);
    EXPECT_TRUE(toasts.empty());
    runtime.advance(1.5);
    EXPECT_EQ(toasts, std::vector<std::string>{"Quorva updated to 1.5"});
}

TEST_F(Updates, AppIsNotIdleWhileAnyWorkRuns)
{
    TempDir dir;
    AppHarness h(dir.path());
    auto app = h.make();
    EXPECT_TRUE(app->isIdle());
    h.models.downloading = true;
    EXPECT_FALSE(app->isIdle());
    h.models.downloading = false;
    bool exporting = true;
    app->addActivityProbe("export", [&] { return exporting; });
    EXPECT_FALSE(app->isIdle());
    exporting = false;
    EXPECT_TRUE(app->isIdle());
}

// --- Small pieces -------------------------------------------------------------

TEST(MemoryPressure, LevelsAndEdges)
{
    EXPECT_EQ(MemoryPressureMonitor::levelOf("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                                             "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"),
              MemoryPressureMonitor::Level::normal);
    EXPECT_EQ(MemoryPressureMonitor::levelOf("some avg10=12.50 avg60=1 avg300=0 total=9\nfull avg10=1.0 x\n"),
              MemoryPressureMonitor::Level::warning);
    EXPECT_EQ(MemoryPressureMonitor::levelOf("some avg10=40 a\nfull avg10=7.5 a\n"),
              MemoryPressureMonitor::Level::critical);

    FakeRuntime runtime;
    std::string text = "some avg10=0\nfull avg10=0\n";
    MemoryPressureMonitor monitor(runtime, [&] { return std::optional<std::string>(text); });
    std::vector<MemoryPressureMonitor::Level> seen;
    monitor.start([&](MemoryPressureMonitor::Level level) { seen.push_back(level); });
    runtime.advance(4);
    text = "some avg10=20\nfull avg10=0\n";
    runtime.advance(6); // reported once, not on every poll
    text = "some avg10=20\nfull avg10=9\n";
    runtime.advance(2);
    text = "some avg10=0\nfull avg10=0\n";
    runtime.advance(2);
    text = "some avg10=20\nfull avg10=0\n";
    runtime.advance(2);
    EXPECT_EQ(seen, (std::vector<MemoryPressureMonitor::Level>{MemoryPressureMonitor::Level::warning,
                                                               MemoryPressureMonitor::Level::critical,
                                                               MemoryPressureMonitor::Level::warning}));
}

TEST(TrashFolder, MovesIntoTheTrashWithARecord)
{
    TempDir dir;
    const auto item = dir.path() / "Sessions" / "A B%";
    std::filesystem::create_directories(item / "frames");
    writeText(item / "guide.json", "{}");
    FreedesktopTrash trash(dir.path() / "data");
    trash.trashItem(item);
    EXPECT_FALSE(std::filesystem::exists(item));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/Trash/files/A B%/guide.json"));
    const auto info = readFile(dir.path() / "data/Trash/info/A B%.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath=" + trashInfoPath(item.string())), std::string::npos);
    EXPECT_NE(info.find("A%20B%25"), std::string::npos);
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);

    // A second item of the same name gets a free name; a missing one fails.
    std::filesystem::create_directories(item);
    trash.trashItem(item);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/Trash/files/A B%.2"));
    EXPECT_THROW(trash.trashItem(item), std::runtime_error);
}

TEST(Resources, PercentFormula)
{
    using P = ResourcesProgress;
    EXPECT_EQ(P::make(P::Speech::ready, 0, false, P::Language::ready, 0, false).percent(), 100);
    EXPECT_EQ(P::make(P::Speech::notDownloaded, 0, false, P::Language::notDownloaded, 0, false).percent(), 0);
    EXPECT_EQ(P::make(P::Speech::downloading, 0.5, false, P::Language::notDownloaded, 0, false).percent(), 20);
    EXPECT_EQ(P::make(P::Speech::preparing, 0, false, P::Language::ready, 0, false).percent(), 99);
    EXPECT_EQ(P::make(P::Speech::failed, 0, true, P::Language::downloading, 0.5, false).percent(), 70);
}

TEST(Publishing, ForgetDropsOnlyThoseRecords)
{
    auto defaults = UserDefaults::inMemory();
    const Uuid a = Uuid::random(), b = Uuid::random();
    auto record = [](const Uuid& id) {
        return nlohmann::json{{"sessionID", id.toString()}, {"format", "pdf"}, {"name", "G.pdf"}, {"fileID", "f-" + id.toString()},
                              {"audience", "anyone"}, {"publishedAt", 1.5}};
    };
    defaults.setObject("published.guides", nlohmann::json::array({record(a), record(b)}));
    GuidePublisher publisher(defaults);
    publisher.forget({a});
    EXPECT_EQ(publisher.publishedSessionIDs(), std::vector<Uuid>{b});
}

} // namespace
} // namespace quorva::test

#include "app/WindowFrame.h"

namespace quorva::test {
namespace {

TEST(LibraryFrame, RestoreRules)
{
    const std::vector<FrameRect> screens{{0, 0, 1920, 1050}};
    struct Case {
        const char* text;
        double minWidth;
        bool restored;
    };
    const Case cases[] = {{"{{100, 100}, {1100, 720}}", 900, true},
                          {"{{100, 100}, {150, 720}}", 0, false},
                          {"{{100, 100}, {300, 720}}", 900, false},
                          {"{{1720, 930}, {400, 400}}", 0, true},   // exactly 200 × 120 overlap
                          {"{{1721, 930}, {400, 400}}", 0, false},  // 199 wide
                          {"{{5000, 100}, {1100, 720}}", 0, false}, // a display that is gone
                          {"nonsense", 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(restorableFrame(std::string(c.text), c.minWidth, c.minWidth > 0 ? 620 : 0, screens).has_value(), c.restored) << c.text;
    EXPECT_FALSE(restorableFrame(std::nullopt, 0, 0, screens));
    const FrameRect r{10, 20, 1100, 720};
    EXPECT_EQ(parseFrameText(frameText(r)), r);
    EXPECT_EQ(flipVertically(flipVertically(r, 1080), 1080), r);
    EXPECT_EQ(flipVertically(r, 1080).y, 1080 - 740);
}

// Unlike a desktop that keeps windows on their screen, X11 window managers
// show a frame as it is given: a restored frame is fitted into the screen that
// accepted it, rather than returned unchanged.
TEST(LibraryFrame, RestoredFrameFitsItsScreen)
{
    // Screens in bottom-left coordinates: a 1920 × 1080 main screen without
    // panels, one with a 30-point panel, and a second display to its right.
    const FrameRect full{0, 0, 1920, 1080};
    const FrameRect paneled{0, 0, 1920, 1050};
    const FrameRect right{1920, 0, 1280, 1024};
    struct Case {
        const char* name;
        const char* text;
        std::vector<FrameRect> screens;
        FrameRect expected;
    };
    const Case cases[] = {
        {"inside stays as saved", "{{100, 100}, {1200, 800}}", {full}, {100, 100, 1200, 800}},
        {"decorations above the top and taller", "{{0, -25}, {1922, 1105}}", {full}, {0, 0, 1920, 1080}},
        {"taller than a screen with a panel", "{{0, -25}, {1922, 1105}}", {paneled}, {0, 0, 1920, 1050}},
        {"hanging off the right edge", "{{1500, 200}, {1100, 720}}", {full}, {820, 200, 1100, 720}},
        {"hanging below the bottom", "{{300, -300}, {1100, 720}}", {full}, {300, 0, 1100, 720}},
        {"on the second display", "{{2500, 500}, {1100, 720}}", {full, right}, {2100, 304, 1100, 720}},
        {"larger than the second display", "{{1900, 0}, {1500, 1100}}", {full, right}, {1920, 0, 1280, 1024}},
    };
    for (const auto& c : cases) {
        const auto restored = restorableFrame(std::string(c.text), 900, 620, c.screens);
        ASSERT_TRUE(restored.has_value()) << c.name;
        EXPECT_EQ(*restored, c.expected) << c.name << ": " << frameText(*restored);
    }
    // A frame the screens don't accept is still refused, not pulled onto a screen.
    EXPECT_FALSE(restorableFrame(std::string("{{5000, 100}, {1100, 720}}"), 900, 620, {full}));
}

} // namespace
} // namespace quorva::test
