#include "AppFakes.h"

#include "app/LibraryWiring.h"
#include "library/DownloadCardModel.h"
#include "library/SidebarDownloadCard.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>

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

void needCardApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_app_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs the event loop until `done` holds, for at most a generous while.
template <class Done>
bool cardReaches(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

// The card follows the download by itself: its progress, a failure, the
// network going and coming back, and readiness show with no other change in
// the application.
TEST(LibraryDownloadStatus, TheCardFollowsTheDownloadWithNoOtherChange)
{
    needCardApplication();
    TempDir dir;
    AppHarness h{dir.path()};
    h.models.speechIsReady = false;
    h.models.languageIsReady = false;
    h.models.languageOn = false;
    h.models.downloading = true;
    h.models.speechFraction = 0.1;
    auto app = h.make();
    AppLibraryHost host(*app, h.defaults);
    QWidget window;
    auto* card = new SidebarDownloadCard(host, &window);
    window.show();
    auto* title = card->findChild<QLabel*>();
    auto* percent = card->findChild<QLabel*>("downloadPercent");
    auto* note = card->findChild<QLabel*>("downloadNote");
    auto* retry = card->findChild<QPushButton*>("retryDownload");
    ASSERT_TRUE(title && percent && note && retry);
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(title->text(), "Getting ready");
    EXPECT_EQ(percent->text(), "10%");

    struct Step {
        const char* name;
        std::function<void()> change;
        QString title, percent, noteHas;
        bool retries;
    };
    const Step steps[] = {
        {"the download moves on", [&] { h.models.speechFraction = 0.55; }, "Getting ready", "55%", "Downloading",
         false},
        {"the download fails",
         [&] {
             h.models.downloading = false;
             h.models.speechHasFailed = true;
             h.models.speechFailure = "The server closed the connection";
         },
         "Download paused", "0%", "The server closed the connection.", true},
        {"the network goes",
         [&] {
             h.models.speechHasFailed = false;
             h.models.speechFailure.clear();
             h.models.online = false;
         },
         "Offline", "0%", "when this computer is connected", true},
        {"the network comes back and the download goes on",
         [&] {
             h.models.online = true;
             h.models.downloading = true;
             h.models.speechFraction = 0.8;
         },
         "Getting ready", "80%", "Downloading", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(cardReaches([&] { return title->text() == step.title && percent->text() == step.percent; }))
            << title->text().toStdString() << " " << percent->text().toStdString();
        EXPECT_TRUE(note->text().contains(step.noteHas)) << note->text().toStdString();
        EXPECT_EQ(retry->isVisibleTo(card), step.retries);
    }

    // Ready: the card gives its place back.
    h.models.downloading = false;
    h.models.speechIsReady = true;
    EXPECT_TRUE(cardReaches([&] { return card->isHidden(); }));
}

} // namespace
} // namespace quorva::test
