#include "export/ExportJobs.h"
#include "export/ExportOutput.h"

#include "ExportTestSupport.h"
#include "document/GuideDocument.h"
#include "model/AtomicFile.h"
#include "model/StoreError.h"
#include "model/UserDefaults.h"

#include <archive.h>
#include <archive_entry.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>
#include <random>
#include <mutex>
#include <thread>
#include <set>

namespace fs = std::filesystem;

namespace quorva {
namespace {

using test::GuiTest;

std::set<std::string> zipNames(const fs::path& file)
{
    std::set<std::string> names;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, file.c_str(), 1 << 14) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
            names.insert(archive_entry_pathname(entry));
    }
    archive_read_free(a);
    return names;
}

std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExportJobsTest : public GuiTest {
protected:
    ExportJobsTest()
    {
        defaults.setBool("editor.background", false);
        a.guide.title = "Same";
        a.guide.steps = {test::frameStep(0, 0, "One"), test::frameStep(1, 1, "Two")};
        b.guide.title = "Same";
        b.guide.steps = {test::frameStep(0, 0, "Only")};
        test::completeRecording(a);
        test::completeRecording(b);
    }
    // Work folders are counted: the test has a temporary folder of its own.
    test::OwnTemporaryFolder tmp_;
    std::size_t workFolders() const { return tmp_.count("quorva-export-"); }
    UserDefaults defaults = UserDefaults::inMemory();
    test::RecordingFolder a{2, QSize(40, 30)};
    test::RecordingFolder b{1, QSize(40, 30)};
    test::TempDir out;
};

TEST_F(ExportJobsTest, PdfTakesTheNextFreeNumberAndLeavesOthersAlone)
{
    test::writeText(out / "Guide.pdf", "mine");
    test::writeText(out / "Guide 2.pdf", "mine too");
    auto document = a.open();
    const std::size_t before = workFolders();
    const fs::path file = writePDFOrImages({document.get()}, false, "Guide", out.path(), defaults);
    EXPECT_EQ(file, out / "Guide 3.pdf");
    EXPECT_EQ(readFile(file).substr(0, 5), "%PDF-");
    EXPECT_EQ(readFile(out / "Guide.pdf"), "mine");
    EXPECT_EQ(folderNames(out.path()), (std::vector<std::string>{"Guide 2.pdf", "Guide 3.pdf", "Guide.pdf"}));
    EXPECT_EQ(workFolders(), before);
}

TEST_F(ExportJobsTest, ImagesOfOneGuideSitDirectlyInThePack)
{
    auto document = a.open();
    const fs::path file = writePDFOrImages({document.get()}, true, "Pics", out.path(), defaults);
    EXPECT_EQ(file, out / "Pics.zip");
    EXPECT_EQ(zipNames(file),
              (std::set<std::string>{"Pics/", "Pics/guide.md", "Pics/step-01.png", "Pics/step-02.png"}));
}

TEST_F(ExportJobsTest, SeveralGuidesGetOneEntryEachWithFreeNames)
{
    auto first = a.open();
    auto second = b.open();
    EXPECT_EQ(zipNames(writePDFOrImages({first.get(), second.get()}, true, "All", out.path(), defaults)),
              (std::set<std::string>{"All/", "All/Same/", "All/Same/guide.md", "All/Same/step-01.png",
                                     "All/Same/step-02.png", "All/Same 2/", "All/Same 2/guide.md",
                                     "All/Same 2/step-01.png"}));
    EXPECT_EQ(zipNames(writePDFOrImages({first.get(), second.get()}, false, "All", out.path(), defaults)),
              (std::set<std::string>{"All/", "All/Same.pdf", "All/Same 2.pdf"}));
    EXPECT_EQ(zipNames(writePDFOrImages({}, false, "None", out.path(), defaults)),
              (std::set<std::string>{"None/"}));
    EXPECT_EQ(folderNames(out.path()), (std::vector<std::string>{"All 2.zip", "All.zip", "None.zip"}));
}

// Given "/etc/passwd" as a name, the writers wrote /etc/passwd.html: a name
// that is not one plain file name (a path, "..", a hidden name, a line
// break, nothing) is refused and nothing is written anywhere.
TEST_F(ExportJobsTest, TheWritersRefuseANameThatIsNotAPlainFileName)
{
    auto document = a.open();
    fs::create_directories(out / "exports");
    const std::vector<std::string> names{(out / "elsewhere" / "passwd").string(), "../up", "inside/deeper", ".hidden",
                                         "..", ".", "", "two\nlines"};
    std::vector<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(out.path()))
        before.push_back(entry.path());
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        EXPECT_THROW(writeHTML(*document, name, out / "exports", defaults), std::invalid_argument);
        EXPECT_THROW(writePDFOrImages({document.get()}, false, name, out / "exports", defaults), std::invalid_argument);
        EXPECT_THROW(writePDFOrImages({document.get()}, true, name, out / "exports", defaults), std::invalid_argument);
        try {
            writeHTML(*document, name, out / "exports", defaults);
        } catch (const std::exception& error) {
            EXPECT_NE(describeExportFailure(error).find("isn't a plain file name"), std::string::npos)
                << describeExportFailure(error);
        }
    }
    std::vector<fs::path> after;
    for (const auto& entry : fs::recursive_directory_iterator(out.path()))
        after.push_back(entry.path());
    EXPECT_EQ(after, before) << "something was written";
    // A plain name is written as always.
    EXPECT_EQ(writeHTML(*document, "Plain name", out / "exports", defaults), out / "exports" / "Plain name.html");
}

// Exports killed at random moments (pictures, PDF, HTML in turn): after the
// next export, the folder holds only whole files under their own names (a
// zip with its guide.md, a PDF to its end, a whole page), no hidden work
// file, and no work folder of the killed program is left.
TEST_F(ExportJobsTest, ExportsKilledMidwayLeaveNoPartOfAFile)
{
    a.guide.steps.clear();
    for (int i = 0; i < 6; ++i)
        a.guide.steps.push_back(test::frameStep(i % 2, i, "Step " + std::to_string(i + 1)));
    a.save();
    const fs::path cache = tmp_.path() / "cache";
    std::mt19937 random(20260518);
    std::uniform_int_distribution<int> delay(20, 700);
    const int kills = 24;
    int completed = 0, cutOff = 0;
    std::set<std::string> leftovers;
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.string()));
        child.setProcessEnvironment(env);
        child.start(QUORVA_EXPORT_LOOP, {QString::fromStdString(a.dir.path().string()),
                                         QString::fromStdString(a.manifest.id.toString()),
                                         QString::fromStdString(out.path().string())});
        ASSERT_TRUE(child.waitForStarted(10000));
        QThread::msleep(static_cast<unsigned long>(delay(random)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        completed += static_cast<int>(child.readAllStandardOutput().count('\n'));
        // A kill in the middle of an export leaves a work file or folder of its own.
        bool leftSomething = false;
        for (const fs::path& folder : {out.path(), cache / "Quorva" / "work"}) {
            std::error_code error;
            for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
                 it.increment(error)) {
                const bool hidden = it->path().filename().string().front() == '.';
                if ((hidden || folder != out.path()) && leftovers.insert(it->path().string()).second)
                    leftSomething = true;
            }
        }
        cutOff += leftSomething;
    }
    auto document = a.open();
    writePDFOrImages({document.get()}, true, "Guide", out.path(), defaults);
    removeDeadWorkFolders(cache / "Quorva" / "work");

    int files = 0;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_NE(name.front(), '.') << "left behind";
        const std::string bytes = readFile(entry.path());
        if (name.ends_with(".zip")) {
            const auto names = zipNames(entry.path());
            EXPECT_TRUE(names.contains("Guide/guide.md")) << "a broken archive";
            EXPECT_TRUE(names.contains("Guide/step-06.png")) << "a broken archive";
        } else if (name.ends_with(".pdf")) {
            EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
            EXPECT_NE(bytes.rfind("%%EOF"), std::string::npos) << "a PDF cut short";
        } else if (name.ends_with(".html")) {
            EXPECT_NE(bytes.rfind("</html>"), std::string::npos) << "a page cut short";
        } else {
            ADD_FAILURE() << "an unexpected file";
        }
        ++files;
    }
    EXPECT_GE(files, completed + 1);
    EXPECT_LE(files, completed + 1 + kills);
    std::error_code error;
    std::size_t workLeft = 0;
    for (auto it = fs::directory_iterator(cache / "Quorva" / "work", error); !error && it != fs::directory_iterator();
         it.increment(error))
        ++workLeft;
    EXPECT_EQ(workLeft, 0u) << "work folders of killed exports were left in the cache";
    EXPECT_GT(cutOff, 0) << "no kill came in the middle of an export";
    std::printf("%d kills during exports, %d of them in the middle of one, %d exports completed in between, %d "
                "files after the next export, all whole\n",
                kills, cutOff, completed, files);
}

TEST_F(ExportJobsTest, AFolderThatIsGoneFailsCleanly)
{
    auto document = a.open();
    const std::size_t before = workFolders();
    try {
        writePDFOrImages({document.get()}, true, "X", out / "gone", defaults);
        FAIL();
    } catch (const std::exception& e) {
        const std::string text = describeExportFailure(e);
        EXPECT_EQ(text, (out / "gone" / "X.zip").string() + " couldn't be written: the folder it goes in doesn't exist.");
    }
    EXPECT_EQ(workFolders(), before);
}

TEST_F(ExportJobsTest, HtmlCarriesUnsavedEditsAndSavesThemFirst)
{
    auto document = a.open();
    Guide edited = document->guide();
    edited.title = "Edited <title>";
    document->setGuide(edited);
    document->markDirty();
    const fs::path file = writeHTML(*document, "Page", out.path(), defaults);
    EXPECT_EQ(file, out / "Page.html");
    const std::string html = readFile(file);
    EXPECT_NE(html.find("<h1>Edited &lt;title&gt;</h1>"), std::string::npos);
    EXPECT_EQ(std::count(html.begin(), html.end(), '\0'), 0);
    EXPECT_NE(readFile(a.dir / "guide.json").find("Edited <title>"), std::string::npos);
    EXPECT_FALSE(document->isDirty());
}

TEST_F(ExportJobsTest, GifJobNamesTheFileOnlyWhenComplete)
{
    auto document = a.open();
    MotionSettings settings;
    const GIFJobInput input = prepareGIF(*document, settings, defaults);
    ASSERT_EQ(input.pictures.size(), 2u);
    EXPECT_EQ(input.pictures[1].number, 2);
    std::atomic<bool> cancel{true};
    EXPECT_THROW(writeGIF(input, "Anim", out.path(), nullptr, &cancel), GIFExportError);
    EXPECT_TRUE(folderNames(out.path()).empty()) << "a cancelled GIF leaves nothing";
    cancel = false;
    EXPECT_EQ(writeGIF(input, "Anim", out.path(), nullptr, &cancel), out / "Anim.gif");
}

// Runs one export through the runner; the interface thread only turns its loop.
struct RunnerOutcome {
    std::optional<ExportJobRunner::Result> result;
    bool answeredInsideStart = false;
    std::vector<double> fractions;
    bool progressOnInterfaceThread = false;
    std::thread::id worker;
};

RunnerOutcome runExport(ExportFormat format, const std::vector<SessionSummary>& guides, const fs::path& folder,
                        UserDefaults& defaults, bool cancelAtFirstStep,
                        ExportJobRunner::OpenDocument open = nullptr)
{
    RunnerOutcome outcome;
    ExportJobRunner runner(std::move(open), defaults);
    const auto interfaceThread = std::this_thread::get_id();
    std::mutex mutex;
    runner.start(
        format, guides, "Out", folder,
        [&](double fraction) {
            const std::lock_guard lock(mutex);
            outcome.fractions.push_back(fraction);
            outcome.progressOnInterfaceThread |= std::this_thread::get_id() == interfaceThread;
            if (cancelAtFirstStep)
                runner.cancel(); // as Cancel pressed while the first step is drawn
        },
        [&](ExportJobRunner::Result result) { outcome.result = std::move(result); });
    outcome.answeredInsideStart = outcome.result.has_value();
    QElapsedTimer waited;
    waited.start();
    while (!outcome.result && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    outcome.worker = runner.workerThread();
    return outcome;
}

struct WorkerCase {
    const char* name;
    ExportFormat format;
    const char* extension;
};

void PrintTo(const WorkerCase& workerCase, std::ostream* out)
{
    *out << workerCase.name;
}

class ExportOnAWorker : public ExportJobsTest, public ::testing::WithParamInterface<WorkerCase> {};

// The PDF, pictures, HTML page and steps GIF used to be drawn on the interface
// thread (the window froze for the whole export). They are drawn on a worker,
// with progress; the answer comes later, through the loop.
TEST_P(ExportOnAWorker, DrawsOffTheInterfaceThreadWithProgress)
{
    SessionSummary guide;
    guide.id = a.manifest.id;
    guide.directory = a.dir.path();
    const std::size_t before = workFolders();
    const RunnerOutcome outcome = runExport(GetParam().format, {guide}, out.path(), defaults, false);
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.answeredInsideStart) << "the interface thread waited for the export";
    ASSERT_TRUE(outcome.result->file) << outcome.result->error;
    EXPECT_EQ(*outcome.result->file, out / (std::string("Out.") + GetParam().extension));
    EXPECT_NE(outcome.worker, std::thread::id());
    EXPECT_NE(outcome.worker, std::this_thread::get_id());
    EXPECT_FALSE(outcome.progressOnInterfaceThread);
    ASSERT_FALSE(outcome.fractions.empty());
    EXPECT_TRUE(std::is_sorted(outcome.fractions.begin(), outcome.fractions.end()));
    EXPECT_GT(outcome.fractions.back(), 0.0);
    EXPECT_LE(outcome.fractions.back(), 1.0);
    EXPECT_EQ(workFolders(), before);
}

// Cancel while the first step is drawn: the export stops, nothing gets the
// final name (no temporary file either) and the work folder goes.
TEST_P(ExportOnAWorker, CancelLeavesNoFile)
{
    SessionSummary guide;
    guide.id = a.manifest.id;
    guide.directory = a.dir.path();
    const std::size_t before = workFolders();
    const RunnerOutcome outcome = runExport(GetParam().format, {guide}, out.path(), defaults, true);
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.result->cancelled) << outcome.result->error;
    EXPECT_FALSE(outcome.result->file);
    EXPECT_TRUE(outcome.result->error.empty()) << "a cancel is no failure: " << outcome.result->error;
    EXPECT_TRUE(folderNames(out.path()).empty());
    EXPECT_EQ(workFolders(), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportOnAWorker,
                         ::testing::Values(WorkerCase{"Pdf", ExportFormat::pdf, "pdf"},
                                           WorkerCase{"Images", ExportFormat::images, "zip"},
                                           WorkerCase{"Html", ExportFormat::html, "html"},
                                           WorkerCase{"StepsGif", ExportFormat::gif, "gif"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The open guide's unsaved edits reach the export, drawn from a copy: the
// worker never reads the document the editor changes.
TEST_F(ExportJobsTest, RunnerExportsTheOpenGuidesEditsFromACopy)
{
    auto document = a.open();
    Guide edited = document->guide();
    edited.title = "Edited while open";
    document->setGuide(edited);
    document->markDirty();
    SessionSummary guide;
    guide.id = a.manifest.id;
    guide.directory = a.dir.path();
    const RunnerOutcome outcome = runExport(ExportFormat::html, {guide}, out.path(), defaults, false,
                                            [&](const Uuid& id) { return id == a.manifest.id ? document.get() : nullptr; });
    ASSERT_TRUE(outcome.result && outcome.result->file);
    EXPECT_NE(readFile(*outcome.result->file).find("Edited while open"), std::string::npos);
    EXPECT_FALSE(document->isDirty()) << "saved first";
}

TEST_F(ExportJobsTest, VideoWithNarrationWhoseFileIsGoneIsWrittenSilentAndSaysSo)
{
    a.manifest.audioFile = "audio.caf";
    test::completeRecording(a);
    auto document = a.open();
    MotionSettings settings;
    const VideoJobInput input = prepareVideo(*document, settings, true);
    EXPECT_TRUE(input.options.includeNarration);
    bool leftOut = false;
    const fs::path file = writeVideo(input, "Walk", out.path(), nullptr, nullptr, &leftOut);
    EXPECT_EQ(file, out / "Walk.mp4");
    EXPECT_TRUE(leftOut) << "narration was asked for and is not in the file";
    const auto info = test::probe(file);
    ASSERT_TRUE(info.contains("streams"));
    EXPECT_EQ(info["streams"].size(), 1u);
    // Without narration asked for, nothing was left out.
    const VideoJobInput silent = prepareVideo(*document, settings, false);
    leftOut = true;
    EXPECT_EQ(writeVideo(silent, "Walk 2", out.path(), nullptr, nullptr, &leftOut), out / "Walk 2.mp4");
    EXPECT_FALSE(leftOut);
}

TEST_F(ExportJobsTest, MotionExportsOfARecordingWhosePicturesAreAllGoneFail)
{
    for (const auto& frame : a.manifest.frames)
        fs::remove(a.dir / frame.file);
    auto document = a.open();
    MotionSettings settings;
    settings.gifStyle = GIFExportOptions::Style::recording;
    try {
        writeVideo(prepareVideo(*document, settings, false), "Black", out.path(), nullptr, nullptr);
        FAIL();
    } catch (const VideoExportError& e) {
        EXPECT_NE(std::string(e.what()).find("none of the recording's screen pictures"), std::string::npos);
    }
    EXPECT_THROW(writeGIF(prepareGIF(*document, settings, defaults), "Black", out.path(), nullptr, nullptr),
                 GIFExportError);
    EXPECT_TRUE(folderNames(out.path()).empty());
}

// The motion exports read the recording through the shared loader and pass
// its error on unchanged: a recording folder whose fingerprints are gone is
// refused with the loader's sentence, nothing is written and the recording is
// left as it was; the step-picture GIF, which needs no recording data, still works.
TEST_F(ExportJobsTest, MotionExportsOfARecordingWithoutFingerprintsPassOnTheLoaderError)
{
    fs::remove(a.dir / "fingerprints.bin");
    auto document = a.open();
    MotionSettings settings;
    settings.gifStyle = GIFExportOptions::Style::recording;
    const auto folderBefore = folderNames(a.dir.path());
    const std::function<void()> exports[] = {
        [&] { writeVideo(prepareVideo(*document, settings, false), "Walk", out.path(), nullptr, nullptr); },
        [&] { writeGIF(prepareGIF(*document, settings, defaults), "Walk", out.path(), nullptr, nullptr); },
    };
    for (const auto& run : exports) {
        try {
            run();
            ADD_FAILURE() << "the export went on without the recording's fingerprints";
        } catch (const StoreError& error) {
            EXPECT_EQ(error, StoreError::missing("fingerprints.bin"));
            EXPECT_EQ(error.description(), "Missing fingerprints.bin in the recording folder.");
        }
    }
    EXPECT_TRUE(folderNames(out.path()).empty());
    EXPECT_EQ(workFolders(), 0u);
    EXPECT_EQ(folderNames(a.dir.path()), folderBefore);

    settings.gifStyle = GIFExportOptions::Style::steps;
    EXPECT_EQ(writeGIF(prepareGIF(*document, settings, defaults), "Steps", out.path(), nullptr, nullptr),
              out / "Steps.gif");
}

TEST(MotionSettingsTest, UnknownSettingTextsFallBackToDefaults)
{
    UserDefaults defaults = UserDefaults::inMemory();
    defaults.setString("videoExportQuality", "4k");
    defaults.setString("gifExportStyle", "recording");
    const MotionSettings s = MotionSettings::read(defaults);
    EXPECT_EQ(s.videoSize, VideoExportOptions::Size::standard);
    EXPECT_EQ(s.gifStyle, GIFExportOptions::Style::steps);
    EXPECT_TRUE(s.videoNarration);
    EXPECT_FALSE(s.highlights);
    defaults.setString("gifExportStyle", "Recording");
    defaults.setString("videoExportQuality", "720p");
    EXPECT_EQ(MotionSettings::read(defaults).gifStyle, GIFExportOptions::Style::recording);
    EXPECT_EQ(MotionSettings::read(defaults).videoSize, VideoExportOptions::Size::small);
}

} // namespace
} // namespace quorva
