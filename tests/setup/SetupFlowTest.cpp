// The setup walk: screen ids, stored screens of earlier versions, the order,
// the start screen, moving on and back, the texts of each screen and the
// download estimate; and the download watcher's stop.

#include "setup/SetupFlow.h"

#include <gtest/gtest.h>

#include <map>

namespace quorva::test {
namespace {

using Screen = OnboardScreen;
using PK = PermissionKind;

struct FlowFixture {
    bool finished = false;
    std::map<PK, PermissionStatus> permissions;
    std::optional<std::string> stored;
    std::vector<std::string> writes;
    std::vector<PK> requested;
    int finishes = 0, relaunches = 0;
    ResourcesProgress progress;
    double now = 1000;
    std::optional<bool> tray = true; // none: the host doesn't tell

    SetupFlow make()
    {
        SetupFlow::Host host;
        host.hasFinishedSetup = [this] { return finished; };
        host.permission = [this](PK kind) {
            const auto it = permissions.find(kind);
            return it == permissions.end() ? PermissionStatus::notGranted : it->second;
        };
        host.readStep = [this] { return stored; };
        host.writeStep = [this](const std::string& id) {
            stored = id;
            writes.push_back(id);
        };
        host.requestPermission = [this](PK kind) { requested.push_back(kind); };
        host.relaunch = [this] { ++relaunches; };
        host.finish = [this] { ++finishes; };
        host.resources = [this] { return progress; };
        host.now = [this] { return now; };
        host.recordingShortcut = [] { return Shortcut::standardRecording(); };
        if (tray)
            host.trayShown = [this] { return *tray; };
        return SetupFlow(std::move(host));
    }
    void grantAll()
    {
        for (auto k : {PK::screenRecording, PK::accessibility, PK::microphone})
            permissions[k] = PermissionStatus::granted;
    }
};

TEST(SetupScreens, IdsRoundTripAndOldIdsAreRead)
{
    for (const auto& screen : setupScreenOrder(false)) {
        const auto parsed = parseSavedSetupStep(screen.id());
        ASSERT_TRUE(parsed) << screen.id();
        EXPECT_EQ(*parsed, screen) << screen.id();
    }
    struct Case {
        const char* stored;
        std::optional<Screen> screen;
    };
    const Case cases[] = {
        {"permission.inputMonitoring", Screen::forPermission(PK::accessibility)},
        {"permission.microphone", Screen::forPermission(PK::microphone)},
        {"joinTeam", Screen::ready()},
        {"getStarted", Screen::ready()},
        {"teamName", Screen::ready()},
        {"integrations", Screen::ready()},
        {"permission.camera", std::nullopt},
        {"permission.", std::nullopt},
        {"Welcome", std::nullopt},
        {"", std::nullopt},
        {"2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSavedSetupStep(c.stored), c.screen) << c.stored;
}

TEST(SetupScreens, OrderDependsOnFinishedSetup)
{
    const auto first = setupScreenOrder(false);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first.front(), Screen::welcome());
    EXPECT_EQ(first[1], Screen::forPermission(PK::screenRecording));
    EXPECT_EQ(first[2], Screen::forPermission(PK::accessibility));
    EXPECT_EQ(first[3], Screen::forPermission(PK::microphone));
    EXPECT_EQ(first.back(), Screen::ready());
    const auto again = setupScreenOrder(true);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again.front(), Screen::forPermission(PK::screenRecording));
    EXPECT_EQ(again.back(), Screen::resources());
}

struct StartCase {
    std::string name;
    bool finished;
    std::vector<PK> granted;
    std::optional<std::string> stored;
    Screen expected;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartScreen : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartScreen, IsChosenOnce)
{
    const auto& c = GetParam();
    FlowFixture f;
    f.finished = c.finished;
    f.stored = c.stored;
    for (auto k : c.granted)
        f.permissions[k] = PermissionStatus::granted;
    auto flow = f.make();
    flow.pickStartScreen();
    EXPECT_EQ(flow.current(), c.expected);
    // A finished setup never writes the stored screen.
    if (c.finished) {
        EXPECT_TRUE(f.writes.empty());
    }
    // A second call changes nothing.
    f.stored = "ready";
    flow.pickStartScreen();
    EXPECT_EQ(flow.current(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartScreen,
    ::testing::Values(
        StartCase{"NothingStored", false, {}, std::nullopt, Screen::welcome()},
        StartCase{"StoredInputMonitoring", false, {}, "permission.inputMonitoring", Screen::forPermission(PK::accessibility)},
        StartCase{"StoredJoinTeam", false, {}, "joinTeam", Screen::ready()},
        StartCase{"StoredUnknownKind", false, {}, "permission.camera", Screen::welcome()},
        StartCase{"StoredCapitalWelcome", false, {}, "Welcome", Screen::welcome()},
        StartCase{"StoredResources", false, {}, "resources", Screen::resources()},
        StartCase{"FinishedMicrophoneMissing", true, {PK::screenRecording, PK::accessibility}, "welcome",
                  Screen::forPermission(PK::microphone)},
        StartCase{"FinishedNothingGranted", true, {}, std::nullopt, Screen::forPermission(PK::screenRecording)},
        StartCase{"FinishedAllGranted", true, {PK::screenRecording, PK::accessibility, PK::microphone},
                  std::nullopt, Screen::resources()},
        StartCase{"FinishedStoredReadyIsIgnored", true, {PK::screenRecording, PK::accessibility, PK::microphone},
                  "ready", Screen::resources()}),
    [](const auto& info) { return info.param.name; });

TEST(SetupWalk, AdvancesSavesAndFinishes)
{
    FlowFixture f;
    f.grantAll();
    auto flow = f.make();
    flow.pickStartScreen();
    EXPECT_FALSE(flow.content().showsBack);
    EXPECT_EQ(flow.stepLabel(), "Step 1 of 6");
    std::vector<std::string> ids;
    // Granted permissions still get their screen, in their granted form.
    for (int i = 0; i < 5; ++i) {
        flow.advance();
        ids.push_back(flow.current().id());
        EXPECT_EQ(f.stored, flow.current().id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"permission.screenRecording", "permission.accessibility",
                                             "permission.microphone", "resources", "ready"}));
    // No Back on the last screen, though a previous one exists.
    EXPECT_TRUE(flow.previousScreen());
    EXPECT_FALSE(flow.content().showsBack);
    EXPECT_EQ(flow.content().primary, "Take me home");
    EXPECT_EQ(f.finishes, 0);
    flow.advance();
    EXPECT_EQ(f.finishes, 1);
    flow.goBack();
    EXPECT_EQ(flow.current(), Screen::resources());
}

TEST(SetupWalk, FinishedSetupEndsWithDone)
{
    FlowFixture f;
    f.finished = true;
    f.permissions[PK::screenRecording] = PermissionStatus::granted;
    f.permissions[PK::accessibility] = PermissionStatus::granted;
    auto flow = f.make();
    flow.pickStartScreen();
    EXPECT_EQ(flow.current(), Screen::forPermission(PK::microphone));
    EXPECT_EQ(flow.order().size(), 4u);
    EXPECT_EQ(flow.content().primary, "Allow Microphone");
    flow.advance();
    EXPECT_EQ(flow.current(), Screen::resources());
    EXPECT_EQ(flow.content().primary, "Done");
    flow.advance();
    EXPECT_EQ(f.finishes, 1);
    EXPECT_TRUE(f.writes.empty());
}

TEST(SetupWalk, PermissionScreensSayWhatWasFoundAndOfferRelaunchOnlyForScreenRecording)
{
    FlowFixture f;
    f.stored = "permission.screenRecording";
    auto flow = f.make();
    flow.pickStartScreen();
    auto c = flow.content();
    EXPECT_EQ(c.eyebrow, "Permission 1 of 3");
    EXPECT_EQ(c.title, "Let Quorva see your screen");
    EXPECT_EQ(c.primary, "Allow Screen Recording");
    EXPECT_FALSE(c.showsRelaunch);
    EXPECT_NE(c.finding.find("Not yet"), std::string::npos);
    flow.allow(PK::screenRecording);
    EXPECT_EQ(f.requested, std::vector<PK>{PK::screenRecording});
    c = flow.content();
    EXPECT_TRUE(c.showsRelaunch);
    EXPECT_EQ(c.hint, "Switched it on? Quorva needs to reopen before it takes effect.");
    flow.relaunch();
    EXPECT_EQ(f.relaunches, 1);

    f.permissions[PK::screenRecording] = PermissionStatus::granted;
    c = flow.content();
    EXPECT_FALSE(c.showsRelaunch);
    EXPECT_EQ(c.grantedLabel, "Screen Recording allowed");
    EXPECT_EQ(c.primary, "Continue");
    EXPECT_NE(c.finding.find("Found"), std::string::npos);

    flow.advance();
    flow.allow(PK::accessibility);
    c = flow.content();
    EXPECT_EQ(c.eyebrow, "Permission 2 of 3");
    EXPECT_FALSE(c.showsRelaunch);
    flow.advance();
    flow.allow(PK::microphone);
    EXPECT_FALSE(flow.content().showsRelaunch);
    EXPECT_EQ(flow.content().eyebrow, "Permission 3 of 3");
}

TEST(SetupWalk, ReadyNamesTheShortcutAsLinuxShowsIt)
{
    FlowFixture f;
    f.stored = "ready";
    auto flow = f.make();
    flow.pickStartScreen();
    EXPECT_EQ(flow.content().body, "Press Ctrl+Alt+Super+R in any app to start recording. Quorva waits in the "
                                   "system tray whenever you need it.");
}

// The tray is named only where one shows Quorva's icon; without one Quorva
// runs while its window is open (closing it quits).
TEST(SetupWalk, ReadyTellsWhereQuorvaWaitsWithAndWithoutATray)
{
    struct Case {
        const char* name;
        std::optional<bool> tray;
        std::string body;
    };
    const Case cases[] = {
        {"tray", true,
         "Press Ctrl+Alt+Super+R in any app to start recording. Quorva waits in the system tray whenever you need it."},
        {"no tray", false,
         "Press Ctrl+Alt+Super+R in any app to start recording while Quorva is open. Everything else is in the Quorva "
         "menu of its window."},
        {"not told", std::nullopt, "Press Ctrl+Alt+Super+R in any app to start recording while Quorva is open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowFixture f;
        f.stored = "ready";
        f.tray = c.tray;
        auto flow = f.make();
        flow.pickStartScreen();
        EXPECT_EQ(flow.content().body, c.body);
    }
}

// The models screen says what the download does now, not always "downloading".
TEST(SetupWalk, ModelsScreenFollowsTheDownload)
{
    struct Case {
        const char* name;
        ResourcesProgress::Speech speech;
        bool network;
        std::string bodyStart;
    };
    using S = ResourcesProgress::Speech;
    const Case cases[] = {
        {"downloading", S::downloading, true, "Quorva is downloading its speech and AI models ("},
        {"offline", S::notDownloaded, false, "Quorva needs its speech and AI models ("},
        {"failed", S::failed, true, "Quorva couldn’t download its speech and AI models ("},
        {"not started", S::notDownloaded, true, "Quorva needs to download its speech and AI models ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowFixture f;
        f.stored = "resources";
        f.progress = ResourcesProgress::make(c.speech, 0.3, false, ResourcesProgress::Language::notDownloaded, 0, false);
        f.progress.refineState(true, c.network, c.speech == S::failed ? "no route" : "", "", c.speech == S::downloading);
        auto flow = f.make();
        flow.pickStartScreen();
        ASSERT_EQ(flow.current().kind, OnboardScreen::Kind::resources);
        const std::string body = flow.content().body;
        EXPECT_EQ(body.rfind(c.bodyStart, 0), 0u) << body;
        EXPECT_EQ(body, modelsSetupBody(f.progress.state, f.progress.sizes.totalText()));
    }
}

TEST(DownloadEstimate, Table)
{
    struct Case {
        const char* name;
        double fraction;
        std::optional<DownloadClock> clock;
        double now;
        double seconds;
    };
    const Case cases[] = {
        {"NoClockAt0.4", 0.4, std::nullopt, 0, 75},
        {"NoClockAt0.6", 0.6, std::nullopt, 0, 50},
        {"NothingDownloaded", 0, std::nullopt, 0, 125},
        {"AverageSpeed", 0.3, DownloadClock{900, 0.1}, 1000, 350},
        {"TooLittleProgress", 0.12, DownloadClock{900, 0.1}, 1000, 110},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(downloadSecondsLeft(c.fraction, c.clock, c.now), c.seconds, 1e-6) << c.name;
}

TEST(DownloadEstimate, HintTexts)
{
    using P = ResourcesProgress;
    const auto at = [](double speech, double language) {
        return P::make(P::Speech::downloading, speech, false, P::Language::downloading, language, false);
    };
    // Overall 0.4 with the default sizes: 75 s, "About 2 min left".
    const double s04 = 0.4;
    EXPECT_EQ(downloadHint(at(s04, s04), std::nullopt, 0),
              "About 2 min left · Keeps going in the background, no need to wait.");
    EXPECT_EQ(downloadHint(at(0.6, 0.6), std::nullopt, 0),
              "Less than a minute left · Keeps going in the background, no need to wait.");
    EXPECT_EQ(downloadHint(at(0, 0), std::nullopt, 0).substr(0, 16), "About 3 min left");
    EXPECT_EQ(downloadHint(at(0.3, 0.3), DownloadClock{900, 0.1}, 1000).substr(0, 16), "About 6 min left");
    // A failure says why (here the store gave no reason) instead of promising retries.
    EXPECT_EQ(downloadHint(P::make(P::Speech::failed, 0, false, P::Language::notDownloaded, 0, false), std::nullopt, 0),
              "The download failed: The reason wasn’t given. You can keep going.");
    auto failed = P::make(P::Speech::failed, 0, false, P::Language::notDownloaded, 0, false);
    failed.refineState(true, true, "The download server returned an error (503)", {}, false);
    EXPECT_EQ(downloadHint(failed, std::nullopt, 0),
              "The download failed: The download server returned an error (503). You can keep going.");
    // Nothing downloads: no time estimate.
    EXPECT_EQ(downloadHint(P::make(P::Speech::notDownloaded, 0, false, P::Language::notDownloaded, 0, false),
                           std::nullopt, 0),
              "The download hasn’t started. You can keep going.");
    EXPECT_EQ(downloadHint(P::make(P::Speech::ready, 0, true, P::Language::ready, 0, true), std::nullopt, 0),
              "All set. Downloaded and ready on this computer.");
}

// Offline, the models screen says so and offers "Try again"; while a
// download runs it shows the estimate and no button.
TEST(DownloadEstimate, OfflineIsAStateWithTryAgain)
{
    FlowFixture f;
    using P = ResourcesProgress;
    f.finished = true;
    f.grantAll();
    f.progress = P::make(P::Speech::notDownloaded, 0, false, P::Language::notDownloaded, 0, false);
    f.progress.refineState(true, false, {}, {}, false);
    auto flow = f.make();
    flow.pickStartScreen();
    ASSERT_EQ(flow.current(), OnboardScreen::resources());
    auto content = flow.content();
    EXPECT_EQ(content.hint, "Offline: the download starts when this computer is connected. You can keep going.");
    EXPECT_TRUE(content.showsRetry);
    f.progress = P::make(P::Speech::downloading, 0.5, false, P::Language::notDownloaded, 0, false);
    content = flow.content();
    EXPECT_EQ(content.hint.substr(0, 16), "About 2 min left");
    EXPECT_FALSE(content.showsRetry);
}

TEST(DownloadEstimate, ClockIsSetOnceAndReused)
{
    FlowFixture f;
    using P = ResourcesProgress;
    f.progress = P::make(P::Speech::downloading, 0.1, false, P::Language::downloading, 0.1, false);
    f.stored = "resources";
    auto flow = f.make();
    flow.pickStartScreen();
    flow.resourcesShown();
    ASSERT_TRUE(flow.downloadClock());
    EXPECT_DOUBLE_EQ(flow.downloadClock()->start, 1000);
    EXPECT_NEAR(flow.downloadClock()->fraction, 0.1, 1e-9);
    f.now = 1100;
    f.progress = P::make(P::Speech::downloading, 0.3, false, P::Language::downloading, 0.3, false);
    flow.goBack();
    flow.advance();
    flow.resourcesShown();
    EXPECT_DOUBLE_EQ(flow.downloadClock()->start, 1000);
    EXPECT_EQ(flow.content().hint.substr(0, 16), "About 6 min left");
}

TEST(ResourcesSizes, OneFigureFromTheModelList)
{
    using P = ResourcesProgress;
    // The built-in sizes weight the fractions, and the text's total is their sum.
    EXPECT_EQ(P::make(P::Speech::ready, 0, true, P::Language::notDownloaded, 0, false).percent(), 41);
    EXPECT_EQ(P::make(P::Speech::preparing, 0, false, P::Language::ready, 0, true).percent(), 99);
    EXPECT_EQ(ModelSizes{}.totalText(), "1.5 GB");
    // Sizes from the list change both the weighting and the total shown.
    const ModelSizes listed{574'000'000, 1'120'000'000};
    const auto p = P::make(P::Speech::ready, 0, true, P::Language::notDownloaded, 0, false, listed);
    EXPECT_EQ(p.percent(), 33);
    EXPECT_EQ(listed.totalText(), "1.7 GB");
    FlowFixture f;
    f.progress = p;
    f.stored = "resources";
    auto flow = f.make();
    flow.pickStartScreen();
    EXPECT_NE(flow.content().body.find("(1.7 GB)"), std::string::npos);
    // A ready marker wins over a state still downloading; failures flag.
    const auto marker = P::make(P::Speech::downloading, 0.2, false, P::Language::downloading, 0.5, true);
    EXPECT_TRUE(marker.aiReady);
    EXPECT_DOUBLE_EQ(marker.languageFraction, 1);
    const auto failed = P::make(P::Speech::failed, 0.7, false, P::Language::notDownloaded, 0, false);
    EXPECT_TRUE(failed.speechFailed);
    EXPECT_DOUBLE_EQ(failed.speechFraction, 0);
}

TEST(DownloadWatch, WaitsWhileBusyThenEnsuresOnceAndStopsForGood)
{
    bool busy = true;
    int ensures = 0;
    DownloadWatcher watcher({[&] { return busy; }, [&] { ++ensures; }});
    EXPECT_TRUE(watcher.tick());
    EXPECT_TRUE(watcher.tick());
    EXPECT_EQ(ensures, 0);
    busy = false;
    EXPECT_FALSE(watcher.tick());
    EXPECT_EQ(ensures, 1);
    EXPECT_FALSE(watcher.tick());
    watcher.stop();
    EXPECT_EQ(ensures, 1);

    // Left while still downloading: no more checks, the chain handed over once.
    bool stillBusy = true;
    int handed = 0;
    DownloadWatcher left({[&] { return stillBusy; }, [&] { ++handed; }});
    EXPECT_TRUE(left.tick());
    left.stop();
    EXPECT_TRUE(left.isFinished());
    EXPECT_FALSE(left.tick());
    left.stop();
    EXPECT_EQ(handed, 1);
}

// The setup steps name what this desktop needs, never another system's permission panes.
TEST(SetupPermissions, StepNamesAreTheLinuxOnes)
{
    EXPECT_EQ(permissionDisplayName(PK::inputMonitoring), "Input access");
    for (PK kind : {PK::screenRecording, PK::microphone, PK::inputMonitoring, PK::accessibility})
        EXPECT_EQ(permissionDisplayName(kind).find("Monitoring"), std::string::npos);
}

} // namespace
} // namespace quorva::test
