// The export sheet as a person uses it, on the test display: cards and the
// main button are clicked with xdotool, the result is checked on disk, and
// the sheet is saved as a picture for a look.

#include "export/ExportPublishing.h"
#include "export/ExportSheet.h"
#include "export/FooterSlide.h"
#include "look/DesktopAppearance.h"
#include "look/ToggleSwitch.h"

#include "../ExportTestSupport.h"
#include "../../publish/FakeGoogle.h"
#include "DesktopDriving.h"
#include "model/UserDefaults.h"
#include "publish/GoogleAuthorizer.h"
#include "publish/GuidePublisher.h"

#include <QClipboard>
#include <QLabel>
#include <QThreadPool>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QWindow>

#include <cstdlib>

namespace fs = std::filesystem;

namespace quorva::test {
namespace {

struct SheetFixture {
    RecordingFolder folder{4, QSize(1280, 800)};
    TempDir out;
    UserDefaults defaults = UserDefaults::inMemory();
    std::vector<fs::path> revealed;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::unique_ptr<GuidePublisher>> recordsOnly;

    explicit SheetFixture(int frames = 4)
        : folder(frames, QSize(1280, 800))
    {
        folder.guide.title = "Fixture guide";
        folder.guide.steps = {frameStep(0, 0.5, "Open the settings"), frameStep(1, 1.5, "Choose a colour")};
        folder.manifest.duration = frames;
        completeRecording(folder);
        defaults.setString("exportFolder", out.path().string());
        defaults.setBool("editor.background", false);
    }

    std::unique_ptr<ExportSheet> open(ExportSheetPurpose purpose = ExportSheetPurpose::exportFile,
                                      std::shared_ptr<ExportPublishing> publishing = {})
    {
        static UserDefaults storeDefaults = UserDefaults::inMemory();
        static IntegrationStore integrations(storeDefaults);
        // Records only (read now): nothing can be uploaded.
        recordsOnly.push_back(std::make_unique<GuidePublisher>(defaults));
        ExportSheetContext context;
        SessionSummary summary;
        summary.id = folder.manifest.id;
        summary.directory = folder.dir.path();
        summary.guideTitle = folder.guide.title;
        summary.stepCount = std::int64_t(folder.guide.steps.size());
        context.guides = {{summary, std::nullopt, std::nullopt}};
        context.defaults = &defaults;
        context.publishing = publishing ? publishing : std::make_shared<PublisherPublishing>(*recordsOnly.back(), integrations);
        context.alert = [this](const std::string& t, const std::string& m) { alerts.push_back({t, m}); };
        context.reveal = [this](const fs::path& file) { revealed.push_back(file); };
        auto sheet = std::make_unique<ExportSheet>(std::move(context), purpose);
        sheet->show();
        sheet->raise();
        sheet->activateWindow();
        EXPECT_TRUE(waitFor([&] { return sheet->isVisible() && sheet->windowHandle()->isExposed(); }, 60000));
        QThread::msleep(200);
        QApplication::processEvents();
        return sheet;
    }
};

class ExportSheetDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "No X display: run under the private desktop (desktop-run).";
        desktopApplication();
    }
};

TEST_F(ExportSheetDesktopTest, ChoosingPdfAndClickingDownloadWritesAndRevealsTheFile)
{
    SheetFixture fixture;
    auto sheet = fixture.open();
    auto* footer = sheet->findChild<QWidget*>("footer");
    ASSERT_TRUE(footer);
    EXPECT_FALSE(footer->isVisible()) << "no footer before a format is chosen";
    // An unavailable card does nothing when clicked.
    click(sheet->findChild<QWidget*>("card-word"));
    EXPECT_FALSE(sheet->model().format);
    click(sheet->findChild<QWidget*>("card-pdf"));
    ASSERT_EQ(sheet->model().format, ExportFormat::pdf);
    ASSERT_TRUE(waitFor([&] { return footer->isVisible(); }, 60000));
    auto* button = sheet->findChild<QPushButton*>("mainButton");
    EXPECT_TRUE(button->text().contains("Download PDF"));
    EXPECT_EQ(sheet->findChild<QLineEdit*>("fileName")->text(), "Fixture guide");
    waitFor([] { return false; }, 300);
    const QImage picture = sheet->grab().toImage();
    picture.save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-pdf.png");
    click(button);
    ASSERT_TRUE(waitFor([&] { return !fixture.revealed.empty(); }, 60000)) << "no file was revealed";
    EXPECT_EQ(fixture.revealed.front(), fixture.out / "Fixture guide.pdf");
    EXPECT_TRUE(fs::exists(fixture.out / "Fixture guide.pdf"));
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }, 60000)) << "the sheet closes after a success";
    EXPECT_TRUE(fixture.alerts.empty());
}

TEST_F(ExportSheetDesktopTest, GifShowsProgressOnTheButtonAndEndsWithTheFile)
{
    SheetFixture fixture;
    fixture.defaults.setString("gifExportStyle", "Recording");
    auto sheet = fixture.open();
    click(sheet->findChild<QWidget*>("card-gif"));
    ASSERT_EQ(sheet->model().format, ExportFormat::gif);
    auto* button = sheet->findChild<QPushButton*>("mainButton");
    ASSERT_TRUE(waitFor([&] { return button->isVisible(); }, 60000));
    EXPECT_TRUE(button->text().contains("Download GIF"));
    waitFor([] { return false; }, 300);
    sheet->grab().toImage().save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-gif.png");
    QStringList labels;
    click(button);
    ASSERT_TRUE(waitFor(
        [&] {
            if (!labels.contains(button->text()))
                labels << button->text();
            return !fixture.revealed.empty() || !fixture.alerts.empty();
        },
        60000))
        << labels.join(" | ").toStdString() << " working " << sheet->model().isWorking;
    ASSERT_TRUE(fixture.alerts.empty()) << fixture.alerts.front().second;
    EXPECT_EQ(fixture.revealed.front(), fixture.out / "Fixture guide.gif");
    EXPECT_TRUE(labels.filter("%").size() >= 1) << labels.join(" | ").toStdString();
}

TEST_F(ExportSheetDesktopTest, CancelStopsAVideoWithinASecondAndLeavesNoFile)
{
    SheetFixture fixture(60); // a minute of recording
    auto sheet = fixture.open();
    click(sheet->findChild<QWidget*>("card-video"));
    ASSERT_EQ(sheet->model().format, ExportFormat::video);
    auto* button = sheet->findChild<QPushButton*>("mainButton");
    auto* cancel = sheet->findChild<QPushButton*>("cancelExport");
    ASSERT_TRUE(waitFor([&] { return button->isVisible(); }, 60000));
    click(button);
    ASSERT_TRUE(waitFor([&] { return cancel->isVisible() && sheet->model().progress.value_or(0) > 0; }, 30000));
    sheet->grab().toImage().save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-video-progress.png");
    if (QScreen* screen = QApplication::primaryScreen())
        screen->grabWindow(0).save(QString(QUORVA_TEST_OUTPUT) + "/export-screen-video-progress.png");
    QElapsedTimer timer;
    timer.start();
    click(cancel);
    ASSERT_TRUE(waitFor([&] { return !sheet->model().isWorking; }, 60000));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(fixture.revealed.empty());
    EXPECT_TRUE(fixture.alerts.empty()) << "a cancel is not a failure";
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";
    EXPECT_TRUE(fs::is_empty(fixture.out.path())) << "the partial video is gone";
}

TEST_F(ExportSheetDesktopTest, PublishModeWithoutStorageWarnsAndCannotPublish)
{
    SheetFixture fixture;
    fixture.defaults.setObject("published.guides",
                               nlohmann::json::array({{{"sessionID", fixture.folder.manifest.id.toString()},
                                                       {"format", "pdf"},
                                                       {"name", "Fixture guide"},
                                                       {"fileID", "file-1"},
                                                       {"audience", "anyone"},
                                                       {"publishedAt", 0.0}}}));
    auto sheet = fixture.open(ExportSheetPurpose::publish);
    EXPECT_EQ(sheet->model().format, ExportFormat::pdf) << "the published format is preselected";
    EXPECT_EQ(sheet->model().title(), "Republish guide");
    auto* button = sheet->findChild<QPushButton*>("mainButton");
    ASSERT_TRUE(waitFor([&] { return button->isVisible(); }, 60000));
    EXPECT_FALSE(button->isEnabled()) << "no storage, no publishing";
    EXPECT_TRUE(sheet->findChild<QWidget*>("storageWarning")->isVisible());
    click(sheet->findChild<QWidget*>("card-html"));
    EXPECT_TRUE(waitFor([&] { return sheet->findChild<QWidget*>("formatWarning")->isVisible(); }, 60000));
    waitFor([] { return false; }, 300);
    sheet->grab().toImage().save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-publish.png");
    click(button); // disabled: nothing happens
    EXPECT_FALSE(sheet->model().isWorking);
    EXPECT_TRUE(fixture.alerts.empty());
}

// Background work on the thread pool, answers queued to the interface thread.
class QtRunner final : public TaskRunner {
public:
    void background(std::function<void()> work) override { QThreadPool::globalInstance()->start(std::move(work)); }
    void post(std::function<void()> action) override
    {
        QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
    }
};

// Publishing and a cloud copy from the sheet through the real publisher and Drive client,
// against the fake Google server the sign-in addresses are pointed at.
TEST_F(ExportSheetDesktopTest, PublishRepublishInPlaceAndACloudCopyGoThroughTheRealPublisher)
{
    FakeGoogle google;
    google.acceptAccessToken("at-ok");
    google.acceptRefreshToken("rt-1");
    const GoogleEndpoints fake = google.endpoints();
    ::setenv("QUORVA_GOOGLE_AUTH_URL", fake.authorization.c_str(), 1);
    ::setenv("QUORVA_GOOGLE_TOKEN_URL", fake.token.c_str(), 1);
    ::setenv("QUORVA_GOOGLE_REVOKE_URL", fake.revocation.c_str(), 1);
    ::setenv("QUORVA_GOOGLE_DRIVE_URL", fake.driveAPI.c_str(), 1);
    ::setenv("QUORVA_GOOGLE_UPLOAD_URL", fake.upload.c_str(), 1);
    ::setenv("QUORVA_GOOGLE_DRIVE_WEB_URL", fake.driveWeb.c_str(), 1);
    auto keyring = std::make_shared<MemorySecretStore>();
    keyring->items["drive"] = GoogleCredential{"rt-1", "at-ok", std::chrono::system_clock::now() + std::chrono::hours(1),
                                               {kDriveScope}, "ada@example.com", "Ada"}.encode();
    GoogleAuthorizer::Services services;
    services.config = GoogleOAuthConfig{"client", std::nullopt};
    services.endpoints = GoogleEndpoints::fromEnvironment();
    services.keychain = keyring;
    services.transport = std::make_shared<CurlHttpTransport>(true);
    services.browser = std::make_shared<TestBrowser>();
    services.sleeper = [](double) {};
    auto authorizer = std::make_shared<GoogleAuthorizer>(services);

    SheetFixture fixture;
    auto runner = std::make_shared<QtRunner>();
    IntegrationStore integrations(authorizer, fixture.defaults, runner);
    const std::string guides =
        google.addFile(FakeGoogle::File::make("guides", "application/vnd.google-apps.folder"));
    StorageFolder folder;
    folder.id = google.addFile(FakeGoogle::File::make("Quorva", "application/vnd.google-apps.folder"));
    folder.name = "Quorva";
    folder.subfolders = {{"guides", guides}};
    integrations.setConnection(IntegrationProvider::googleDrive, IntegrationConnection::connected("ada@example.com"));
    integrations.setStorageFolder(IntegrationProvider::googleDrive, folder);
    GuidePublisher publisher(&integrations, fixture.defaults, runner);
    auto publishing = std::make_shared<PublisherPublishing>(publisher, integrations);

    std::string fileID;
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "republish" : "publish");
        fixture.alerts.clear();
        auto sheet = fixture.open(ExportSheetPurpose::publish, publishing);
        EXPECT_EQ(sheet->model().title(), again ? "Republish guide" : "Publish guide");
        EXPECT_FALSE(sheet->findChild<QWidget*>("storageWarning")->isVisible()) << "storage is ready";
        if (!again)
            click(sheet->findChild<QWidget*>("card-pdf"));
        ASSERT_EQ(sheet->model().format, ExportFormat::pdf);
        auto* button = sheet->findChild<QPushButton*>("mainButton");
        ASSERT_TRUE(waitFor([&] { return button->isVisible() && button->isEnabled(); }, 60000));
        EXPECT_TRUE(button->text().contains(again ? "Republish" : "Publish")) << button->text().toStdString();
        click(button);
        ASSERT_TRUE(waitFor([&] { return !sheet->isVisible(); }, 60000)) << "the sheet closes after publishing";
        ASSERT_TRUE(waitFor([&] { return !fixture.alerts.empty(); }, 60000));
        EXPECT_EQ(fixture.alerts.front().first, again ? "Guide republished" : "Guide published")
            << fixture.alerts.front().second;

        // The record is kept, with the link anyone can open; the link is on the clipboard.
        const auto list = fixture.defaults.object("published.guides");
        ASSERT_TRUE(list && list->is_array() && list->size() == 1u);
        const auto record = PublishedGuide::fromJson(list->at(0));
        EXPECT_EQ(record.sessionID, fixture.folder.manifest.id);
        EXPECT_EQ(record.format, "pdf");
        ASSERT_TRUE(record.webURL);
        EXPECT_EQ(*record.webURL, "https://drive.example.test/file/d/" + record.fileID + "/view");
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), *record.webURL);
        const auto uploaded = google.file(record.fileID);
        ASSERT_TRUE(uploaded);
        EXPECT_EQ(uploaded->parents, std::vector<std::string>{guides});
        if (again) {
            EXPECT_EQ(record.fileID, fileID) << "republished in place: same file, same link";
        }
        fileID = record.fileID;
    }

    // The sheet opened again shows the republish texts; a picture for a look.
    auto sheet = fixture.open(ExportSheetPurpose::publish, publishing);
    waitFor([] { return false; }, 300);
    sheet->grab().toImage().save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-published.png");
    EXPECT_EQ(sheet->model().title(), "Republish guide");
    sheet.reset();

    // Export mode with "Save to cloud": the file is revealed and a private
    // copy lands in the guides folder, shared with nobody.
    fixture.alerts.clear();
    const auto filesBefore = google.fileIDs();
    auto exporting = fixture.open(ExportSheetPurpose::exportFile, publishing);
    click(exporting->findChild<QWidget*>("card-pdf"));
    auto* cloud = exporting->findChild<ToggleSwitch*>("saveToCloud");
    ASSERT_TRUE(cloud);
    ASSERT_TRUE(waitFor([&] { return cloud->isVisible() && cloud->isEnabled(); }, 60000));
    if (!cloud->isChecked())
        click(cloud);
    ASSERT_TRUE(exporting->model().saveToCloud);
    click(exporting->findChild<QPushButton*>("mainButton"));
    ASSERT_TRUE(waitFor([&] { return !fixture.revealed.empty() && !exporting->isVisible(); }, 60000));
    EXPECT_TRUE(fixture.alerts.empty()) << (fixture.alerts.empty() ? "" : fixture.alerts[0].second);
    EXPECT_TRUE(fs::exists(fixture.out / "Fixture guide.pdf"));
    std::vector<std::string> added;
    for (const auto& id : google.fileIDs())
        if (std::find(filesBefore.begin(), filesBefore.end(), id) == filesBefore.end())
            added.push_back(id);
    ASSERT_EQ(added.size(), 1u);
    const auto copy = google.file(added[0]);
    EXPECT_EQ(copy->name, "Fixture guide.pdf");
    EXPECT_EQ(copy->parents, std::vector<std::string>{guides});
    EXPECT_TRUE(copy->permissions.empty()) << "a private copy";
    for (const char* name : {"QUORVA_GOOGLE_AUTH_URL", "QUORVA_GOOGLE_TOKEN_URL", "QUORVA_GOOGLE_REVOKE_URL",
                             "QUORVA_GOOGLE_DRIVE_URL", "QUORVA_GOOGLE_UPLOAD_URL", "QUORVA_GOOGLE_DRIVE_WEB_URL"})
        ::unsetenv(name);
}


// Choosing a format brings the footer up from the sheet's bottom edge,
// fading in; choosing another format with more options grows it. With
// reduced motion it stands there, whole and opaque, at once; otherwise it
// slides there. Either way it ends whole, at the bottom edge, and the
// main button works.
void footerSlidesInAndFollowsTheFormat(bool reduceMotion, const char* shotName)
{
    DesktopAppearance::instance().setReduceMotionVariable(reduceMotion);
    SheetFixture fixture;
    auto sheet = fixture.open();
    const FooterSlide* slide = sheet->footerSlide();
    ASSERT_TRUE(slide);
    auto* footer = sheet->findChild<QWidget*>("footer");
    EXPECT_FALSE(footer->isVisible());
    EXPECT_EQ(slide->shownHeight(), 0);
    const auto whole = [&] {
        return !slide->isSliding() && slide->shownHeight() == slide->fullHeight() && slide->opacity() == 1.0 &&
               slide->fullHeight() > 0;
    };
    const auto atTheBottom = [&] {
        return slide->mapTo(sheet.get(), QPoint(0, slide->height())).y() == sheet->height();
    };

    auto* scroll = sheet->findChild<QScrollArea*>("formatScroll");
    ASSERT_TRUE(scroll);
    // A card as a person reaches it: scrolled into view first.
    const auto choose = [&](const char* card, ExportFormat format) {
        scroll->ensureWidgetVisible(sheet->findChild<QWidget*>(card));
        click(sheet->findChild<QWidget*>(card));
        return waitFor([&] { return sheet->model().format == format; }, 60000);
    };

    ASSERT_TRUE(choose("card-pdf", ExportFormat::pdf));
    EXPECT_TRUE(footer->isVisible());
    if (reduceMotion)
        EXPECT_TRUE(whole()) << "there at once: " << slide->shownHeight() << " of " << slide->fullHeight();
    else
        ASSERT_TRUE(waitFor(whole, 60000)) << slide->shownHeight() << " of " << slide->fullHeight();
    EXPECT_TRUE(atTheBottom());
    const int pdfHeight = slide->fullHeight();

    ASSERT_TRUE(choose("card-video", ExportFormat::video));
    if (reduceMotion)
        EXPECT_TRUE(whole());
    else
        ASSERT_TRUE(waitFor(whole, 60000)) << slide->shownHeight() << " of " << slide->fullHeight();
    EXPECT_GT(slide->fullHeight(), pdfHeight) << "the video options make the footer taller";
    EXPECT_TRUE(atTheBottom());
    auto* button = sheet->findChild<QPushButton*>("mainButton");
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->text().contains("Download"));
    const QPoint buttonBottom = button->mapTo(sheet.get(), QPoint(0, button->height()));
    EXPECT_LE(buttonBottom.y(), sheet->height()) << "the button shows whole";
    waitFor([] { return false; }, 300); // the texts' own layout, for the picture
    sheet->grab().toImage().save(QString(QUORVA_TEST_OUTPUT) + "/" + shotName);

    ASSERT_TRUE(choose("card-pdf", ExportFormat::pdf));
    if (!reduceMotion) {
        ASSERT_TRUE(waitFor(whole, 60000));
    }
    EXPECT_TRUE(whole());
    EXPECT_EQ(slide->fullHeight(), pdfHeight) << "and shrinks back";
    click(button);
    ASSERT_TRUE(waitFor([&] { return !fixture.revealed.empty(); }, 60000)) << "no file was revealed";
    EXPECT_TRUE(fs::exists(fixture.out / "Fixture guide.pdf"));

    // A sheet opened again: choosing starts the slide in the same turn,
    // unless motion is reduced, when the footer is whole in that turn.
    auto again = fixture.open();
    again->choose(ExportFormat::gif);
    EXPECT_EQ(again->footerSlide()->isSliding(), !reduceMotion);
    EXPECT_EQ(again->footerSlide()->shownHeight() == again->footerSlide()->fullHeight(), reduceMotion);
    ASSERT_TRUE(waitFor([&] { return !again->footerSlide()->isSliding(); }, 60000));
    EXPECT_EQ(again->footerSlide()->shownHeight(), again->footerSlide()->fullHeight());
    DesktopAppearance::instance().setReduceMotionVariable(false);
}

TEST_F(ExportSheetDesktopTest, FooterSlidesInFromTheBottomEdgeAndFollowsTheFormat)
{
    footerSlidesInAndFollowsTheFormat(false, "export-sheet-footer-slid.png");
}

TEST_F(ExportSheetDesktopTest, WithReducedMotionTheFooterIsThereAtOnce)
{
    footerSlidesInAndFollowsTheFormat(true, "export-sheet-footer-reduced-motion.png");
}

// Cloud storage that is ready and takes every upload.
class ReadyStorage final : public ExportPublishing {
public:
    bool hasStorage() const override { return true; }
    std::optional<PublishedGuideRecord> publishedGuide(const Uuid&) const override { return std::nullopt; }
    void publish(const fs::path&, const std::string&, ExportFormat, const SessionSummary&, Done done) override
    {
        done({});
    }
    void uploadCopy(const fs::path&, const std::string&, Done done) override { done({}); }
    std::string cloudProviderName() const override { return "Google Drive"; }
};

// The lightness of a switch's track beside its knob, as drawn.
int trackLightness(ToggleSwitch* toggle)
{
    const QImage drawn = toggle->grab().toImage();
    const QRectF track = toggle->trackRect();
    const QPointF beside(toggle->isChecked() ? track.left() + 4 : track.right() - 4, track.center().y());
    return QColor(drawn.pixel((beside * drawn.devicePixelRatio()).toPoint())).lightness();
}

// The switches of the sheet, clicked with the pointer in the light and in
// the dark appearance: the highlights switch of video and of GIF (one
// setting for both) and the save-to-cloud switch write the same settings
// either way, and each is drawn for its appearance.
TEST_F(ExportSheetDesktopTest, SwitchesWriteTheSameSettingsInBothAppearances)
{
    struct Look {
        const char* name;
        std::uint32_t scheme; // the settings portal's: 1 dark, 2 light
        bool dark;
    };
    for (const Look look : {Look{"light", 2, false}, Look{"dark", 1, true}}) {
        SCOPED_TRACE(look.name);
        DesktopAppearance::instance().setColorScheme(look.scheme);
        ASSERT_EQ(DesktopAppearance::instance().dark(), look.dark);
        SheetFixture fixture;
        auto sheet = fixture.open(ExportSheetPurpose::exportFile, std::make_shared<ReadyStorage>());
        click(sheet->findChild<QWidget*>("card-video"));
        auto* video = sheet->findChild<ToggleSwitch*>("videoHighlights");
        auto* cloud = sheet->findChild<ToggleSwitch*>("saveToCloud");
        ASSERT_TRUE(video && cloud);
        ASSERT_TRUE(waitFor([&] { return video->isVisible() && cloud->isVisible(); }, 60000));
        EXPECT_EQ(video->accessibleName(), "Highlights");
        EXPECT_FALSE(video->isChecked());
        EXPECT_FALSE(cloud->isChecked());
        // Off, the tracks are a light grey in the light and a dark one in the dark.
        for (ToggleSwitch* toggle : {video, cloud}) {
            if (look.dark)
                EXPECT_LT(trackLightness(toggle), 110) << toggle->objectName().toStdString();
            else
                EXPECT_GT(trackLightness(toggle), 170) << toggle->objectName().toStdString();
        }

        click(video);
        EXPECT_TRUE(video->isChecked());
        EXPECT_EQ(fixture.defaults.boolValue("motionExportHighlights"), true);
        EXPECT_EQ(sheet->findChild<QLabel*>("formatNote")->text().toStdString(),
                  "The whole recording with the pointer, clicks, circles and step labels.");
        click(cloud);
        EXPECT_TRUE(cloud->isChecked());
        EXPECT_TRUE(sheet->model().saveToCloud);
        waitFor([] { return false; }, 300);
        sheet->grab().save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-switches-on-" + look.name + ".png");

        // GIF's switch shows the same setting, and turns it off for both.
        click(sheet->findChild<QWidget*>("card-gif"));
        auto* gif = sheet->findChild<ToggleSwitch*>("gifHighlights");
        ASSERT_TRUE(gif);
        ASSERT_TRUE(waitFor([&] { return gif->isVisible(); }, 60000));
        EXPECT_TRUE(gif->isChecked());
        click(gif);
        EXPECT_FALSE(gif->isChecked());
        EXPECT_EQ(fixture.defaults.boolValue("motionExportHighlights"), false);
        EXPECT_FALSE(video->isChecked());
        click(cloud);
        EXPECT_FALSE(sheet->model().saveToCloud);
        waitFor([] { return false; }, 300);
        sheet->grab().save(QString(QUORVA_TEST_OUTPUT) + "/export-sheet-switches-off-" + look.name + ".png");
    }
    DesktopAppearance::instance().setColorScheme(std::nullopt);
}

} // namespace
} // namespace quorva::test
