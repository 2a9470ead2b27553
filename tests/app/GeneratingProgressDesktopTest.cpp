// The generating state on the test display, as a person meets it: the
// editor of a recording without a guide, "Generate Guide" clicked, and the
// bar moving while the narration is transcribed on a worker. The
// transcription holds halfway until the test has seen (and photographed)
// the bar there; the interface thread runs its events all along.

#include "app/AppFakes.h"

#include "app/AppShell.h"
#include "app/PipelineGenerationDriver.h"
#include "document/GuideDocument.h"
#include "export/desktop/DesktopDriving.h"
#include "generation/RecordingBuilder.h"
#include "model/SettingsKeys.h"
#include "support/TempDir.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace quorva::test {
namespace {

// A transcriber that is heard halfway, then holds until let go (or a
// minute has passed, so that a failed test never leaves a worker waiting).
class HeldTranscriber final : public NarrationTranscriber {
public:
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool halfway = false;
        bool letGo = false;
    };
    explicit HeldTranscriber(Hold& hold) : hold_(hold) {}
    bool isModelReady() const override { return true; }
    std::vector<TranscriptWord> transcribeRecording(const std::filesystem::path&, double,
                                                    const std::function<void(double)>& progress) override
    {
        progress(0.5);
        std::unique_lock lock(hold_.mutex);
        hold_.halfway = true;
        hold_.changed.wait_for(lock, std::chrono::minutes(1), [this] { return hold_.letGo; });
        lock.unlock();
        progress(1.0);
        return {{"Open", 1.0, 1.2}, {"the", 1.2, 1.3}, {"report", 1.3, 1.6}};
    }

private:
    Hold& hold_;
};

// Three buttons clicked in turn, each opening a panel of its own.
void writeThreeClicks(const std::filesystem::path& folder, const Uuid& id)
{
    RecordingBuilder r(folder, 480, 300);
    const std::vector<std::pair<const char*, NormalizedRect>> buttons{
        {"Report", {0.05, 0.05, 0.2, 0.1}}, {"Export", {0.3, 0.05, 0.2, 0.1}}, {"Share", {0.55, 0.05, 0.2, 0.1}}};
    r.frame(0.0, [&](QPainter& p) {
        for (const auto& [title, frame] : buttons)
            r.button(p, frame, title);
    });
    double time = 1.0;
    int shade = 40;
    for (const auto& [title, frame] : buttons) {
        UIElementInfo button = element("AXButton", title);
        button.frame = frame;
        button.windowTitle = "Report - Editor";
        button.windowFrame = NormalizedRect{0, 0, 1, 1};
        button.appName = "Editor";
        r.click(time, button);
        r.frame(time + 0.3,
                [&](QPainter& p) { p.fillRect(r.pixels({0.05, 0.3, 0.7, 0.5}), QColor(shade, shade, 90)); });
        time += 2.0;
        shade += 60;
    }
    r.audioFile = "audio.caf";
    r.write(time + 1.0);
    r.manifest.id = id;
    writeManifest(folder, r.manifest);
}

QProgressBar* visibleBar(QWidget* window)
{
    for (auto* bar : window->findChildren<QProgressBar*>())
        if (bar->isVisible())
            return bar;
    return nullptr;
}

QString shotPath(const QString& name)
{
    const QByteArray chosen = qgetenv("QUORVA_SCREENSHOT_DIR");
    QDir dir(chosen.isEmpty() ? QDir::temp().filePath("quorva-generating-shots") : QString::fromLocal8Bit(chosen));
    dir.mkpath(".");
    return dir.filePath(name + ".png");
}

TEST(GeneratingProgressDesktop, TheBarMovesWhileTheNarrationIsTranscribed)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "No X display: run under the private desktop (scripts/test).";
    ensureQtApplication();
    TempDir dir;
    AppHarness h(dir / "data");
    QtAppRuntime runtime;
    h.runtimeOverride = &runtime;
    h.defaults.setBool(settings::hasFinishedSetup, true);
    h.models.languageOn = false; // no polishing follows
    HeldTranscriber::Hold hold;
    PipelineGenerationDriver driver(
        [&hold](const SpeechModelLocation&) -> std::unique_ptr<NarrationTranscriber> {
            return std::make_unique<HeldTranscriber>(hold);
        },
        GenerationOptions{true, {}});
    h.generationDriver = &driver;
    const Uuid id = Uuid::random();
    writeThreeClicks(h.store.makeFramesFolder(id), id);
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    // Whatever happens below, the worker is let go and its generation ends
    // before what it uses goes.
    struct LetGo {
        HeldTranscriber::Hold& hold;
        AppState& app;
        ~LetGo()
        {
            {
                std::lock_guard lock(hold.mutex);
                hold.letGo = true;
            }
            hold.changed.notify_all();
            waitFor([this] { return !app.generatingSessionID(); }, 60000);
        }
    } letGo{hold, *app};

    // The recording's editor: no guide yet, and the button that makes one.
    app->openGuide(id);
    QWidget* library = shell.window("library");
    ASSERT_TRUE(library);
    ASSERT_TRUE(waitFor([&] { return library->windowHandle() && library->windowHandle()->isExposed(); }, 60000));
    QPushButton* generate = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (generate = library->findChild<QPushButton*>("generateGuideButton")) && generate->isVisible(); },
        60000));
    click(generate);

    // Halfway through the narration: the bar stands between where
    // transcribing begins (0.1) and where it ends (0.7), at 0.4.
    QProgressBar* bar = nullptr;
    ASSERT_TRUE(waitFor([&] { return (bar = visibleBar(library)) && std::abs(bar->value() - 400) <= 1; }, 60000))
        << "the bar shows " << (bar ? bar->value() : -1) << " of 1000";
    {
        std::lock_guard lock(hold.mutex);
        EXPECT_TRUE(hold.halfway);
    }
    bool transcribing = false;
    for (auto* label : library->findChildren<QLabel*>())
        transcribing |= label->isVisible() && label->text() == generation::kTranscribingMessage;
    EXPECT_TRUE(transcribing) << "the stage's message shows under the bar";
    EXPECT_EQ(app->generatingSessionID(), id);
    waitFor([] { return false; }, 300); // drawn on the screen
    const QString shot = shotPath("generating-halfway");
    ASSERT_TRUE(library->grab().save(shot));
    std::printf("screenshot: %s\n", shot.toStdString().c_str());

    // Let go: the guide is made and opens in the editor.
    {
        std::lock_guard lock(hold.mutex);
        hold.letGo = true;
    }
    hold.changed.notify_all();
    ASSERT_TRUE(waitFor([&] { return !app->generatingSessionID() && app->document(); }, 60000));
    EXPECT_FALSE(app->alert()) << app->alert()->message;
    EXPECT_EQ(app->generationProgress(), 1.0);
    EXPECT_EQ(app->document()->guide().steps.size(), 3u);
    shell.shutDown();
}

} // namespace
} // namespace quorva::test
