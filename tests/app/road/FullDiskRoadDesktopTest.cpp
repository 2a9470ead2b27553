// A full disk as a person meets it: the real application starts on a data
// folder whose disk is full (a small file system of its own) and which holds
// a recording cut off by an earlier crash. The library says that the
// recording waits for space, in a notice that no typing closes; once space
// is freed the recording is finished without a restart, and the notice
// gives way to what happened.

#include "RoadSession.h"

#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"

#include <QImage>

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

class FullDiskRoad : public RoadSession {
protected:
    std::string caseName() const override { return "full-disk"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 60; }
    std::vector<const char*> programs() const override { return {"unshare", "mount"}; }

    // A recording as a crash leaves it: frames, fingerprints, its events and
    // the manifest saved so far, but no "manifest.json".
    static void writeCutOffRecording(const fs::path& folder, const Uuid& id)
    {
        fs::create_directories(folder / "frames");
        RecordingManifest manifest;
        manifest.id = id;
        manifest.createdAt = wholeSeconds(now());
        manifest.duration = 1.5;
        manifest.display = DisplayInfo{1, 320, 180, 320, 180};
        manifest.fingerprintHeight = 90;
        for (int i = 0; i < 3; ++i) {
            QImage picture(320, 180, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 90, 200, 220));
            picture.save(QString::fromStdString((folder / FrameRecord::fileName(i)).string()), "JPEG", 90);
            manifest.frames.push_back(FrameRecord{i, 0.5 * i, FrameRecord::fileName(i)});
        }
        std::ofstream(folder / RecordingFiles::fingerprints, std::ios::binary) << std::string(3 * 160 * 90, '\x40');
        std::ofstream(folder / RecordingFiles::events) << "[]";
        sharedJSONEncoder().write(manifest, folder / RecordingFiles::progressManifest);
    }
};

TEST_F(FullDiskRoad, ARecordingWaitingForSpaceIsToldUntilThereIsRoomAndThenFinished)
{
    const fs::path data = fs::path(home_.path().toStdString()) / "quorva" / "data";
    const fs::path staged = fs::path(home_.path().toStdString()) / "staged";
    const Uuid id = Uuid::random();
    writeCutOffRecording(staged / id.toString(), id);

    // The data folder is a file system of 4 MB of its own, in the
    // application's own mount namespace, filled up before it starts.
    const QString script = QString(
        "mount -t tmpfs -o size=4m,mode=0700 quorva-full \"$1\" || exit 77; "
        "mkdir -p \"$1/Quorva/Sessions\" && cp -a \"$2/.\" \"$1/Quorva/Sessions/\" || exit 78; "
        "head -c 8m /dev/zero > \"$1/filler\" 2>/dev/null; "
        "exec \"$3\"");
    QProcessEnvironment env = baseEnvironment();
    const QString home = home_.path() + "/quorva";
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QUORVA_OFFLINE", "1");
    env.insert("QUORVA_LOG_STDERR", "1");
    quorva_ = start("unshare",
                    {"--mount", "--propagation", "private", "sh", "-c", script, "sh", QString::fromStdString(data.string()),
                     QString::fromStdString(staged.string()), QUORVA_EXECUTABLE},
                    env, "quorva.log");
    ASSERT_TRUE(quorva_->waitForStarted(10000));
    if (quorva_->waitForFinished(3000) && (quorva_->exitCode() == 77 || quorva_->exitCode() == 78))
        GTEST_SKIP() << "no small file system of its own for the application here";
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Quorva$"}); }, 60000))
        << "no library window";

    const auto notice = waitForShowing(quorva("label", "Recording waits for space"), 60000);
    ASSERT_TRUE(notice) << "the library doesn't say that the recording waits for space";
    EXPECT_TRUE(waitForShowing(quorva("label", "A recording waits for space: the disk mounted at"), 10000))
        << "the notice doesn't name the disk";
    screenshot("1-waiting-for-space");

    // The person goes on typing in the window (in its search field), with
    // the keys that close an alert among the keys: the notice stays.
    const QString window = waitForTitle("^Quorva$", 10000);
    ASSERT_FALSE(window.isEmpty());
    xdotool({"windowactivate", "--sync", window});
    const auto search = waitForShowing(quorva("text", ""), 10000);
    ASSERT_TRUE(search) << describeShowing("Quorva");
    ASSERT_TRUE(clickAt(*search));
    type("typing on");
    for (const char* key : {"Return", "space", "Escape", "Return", "KP_Enter", "Escape"})
        ASSERT_TRUE(xdotool({"key", key}));
    pause(1000);
    EXPECT_TRUE(waitForShowing(quorva("label", "Recording waits for space"), 5000)) << "typing closed the notice";
    screenshot("2-after-typing");

    // Space is freed (the file system is the application's: reached through its root).
    const fs::path filler =
        fs::path("/proc") / std::to_string(quorva_->processId()) / "root" / data.relative_path() / "filler";
    std::error_code error;
    ASSERT_TRUE(fs::remove(filler, error)) << filler << ": " << error.message();
    // Tried again within half a minute, without a restart.
    EXPECT_TRUE(waitForShowing(quorva("label", "Quorva ended while recording"), 90000))
        << "the recording wasn't finished once there was room";
    screenshot("3-recovered");
    EXPECT_FALSE(waitForShowing(quorva("label", "Recording waits for space"), 2000)) << "the notice stayed";
    const fs::path manifest = fs::path("/proc") / std::to_string(quorva_->processId()) / "root" / data.relative_path()
                              / "Quorva" / "Sessions" / id.toString() / RecordingFiles::manifest;
    EXPECT_TRUE(fs::exists(manifest));
}

} // namespace
} // namespace quorva::test
