#include "AppFakes.h"

#include "app/LibraryWiring.h"
#include "library/DownloadCardModel.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

// The sidebar's download card reads the stores through the library host: a
// failed language download pauses the card and offers to try again, as a
// failed speech download does.
TEST(LibraryDownloadStatus, EitherFailedStorePausesTheCard)
{
    struct Case {
        const char* name;
        bool speechFailed;
        bool languageFailed;
        bool paused;
    };
    for (const Case c : {Case{"nothing failed", false, false, false}, Case{"speech failed", true, false, true},
                         Case{"language failed", false, true, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        AppHarness h{dir.path()};
        h.models.speechIsReady = false;
        h.models.languageIsReady = false;
        h.models.speechHasFailed = c.speechFailed;
        h.models.languageHasFailed = c.languageFailed;
        h.models.downloading = !c.speechFailed && !c.languageFailed;
        auto app = h.make();
        AppLibraryHost host(*app, h.defaults);
        const auto status = host.downloadStatus();
        EXPECT_EQ(status.languageFailed, c.languageFailed);
        const auto card = DownloadCardState::make(status);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->failed, c.paused);
        EXPECT_EQ(card->title, c.paused ? "Download paused" : "Getting ready");
        EXPECT_EQ(mayRetryDownload(status), c.paused);
    }
}

// The card and the setup window read the same figures: speech ready and the
// language model at 0 is 41 % on both (each model weighted by its own size),
// not the overall figure given to both models.
TEST(LibraryDownloadStatus, CardPercentIsTheSetupWindowsPercent)
{
    TempDir dir;
    AppHarness h{dir.path()};
    h.models.speechIsReady = true;
    h.models.languageIsReady = false;
    h.models.downloading = true;
    auto app = h.make();
    AppLibraryHost host(*app, h.defaults);
    const auto card = DownloadCardState::make(host.downloadStatus());
    ASSERT_TRUE(card);
    const ResourcesProgress setup = h.models.resources();
    EXPECT_EQ(setup.percent(), 41);
    EXPECT_EQ(card->percent, "41%");
    EXPECT_EQ(card->title, "Getting ready");
    EXPECT_NEAR(card->bar, setup.overallFraction(), 1e-9);
    EXPECT_EQ(host.downloadStatus().state(), setup.state);
}

} // namespace
} // namespace quorva::test
