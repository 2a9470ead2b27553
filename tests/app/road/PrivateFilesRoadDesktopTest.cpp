// What the user recorded and set is the user's alone: the real application,
// started under the usual file-creation mask (022) beside the files of an
// older build that every user could read, records the screen with its
// narration, makes the guide and exports it; afterwards every folder under
// its data, settings and cache is 0700 and every file 0600.

#include "RoadSession.h"

#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorva::test {
namespace {

class PrivateFilesRoad : public RoadSession {
protected:
    std::string caseName() const override { return "private-files"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 60; }
    std::vector<const char*> programs() const override { return {}; }

    fs::path under(const char* part) const { return fs::path(home_.path().toStdString()) / "quorva" / part; }

    // Every folder and file below `root` whose mode is not the user's alone.
    static std::vector<std::string> openToOthers(const fs::path& root)
    {
        std::vector<std::string> open;
        std::error_code error;
        const auto check = [&](const fs::path& path) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
                return;
            const unsigned mode = info.st_mode & 07777;
            const unsigned wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
            if (mode != wanted) {
                char text[16];
                std::snprintf(text, sizeof text, "%04o", mode);
                open.push_back(path.string() + " " + text);
            }
        };
        check(root);
        for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
            check(it->path());
        return open;
    }
};

TEST_F(PrivateFilesRoad, EverythingQuorvaKeepsIsTheUsersAloneAfterARecordingUnderTheUsualMask)
{
    const mode_t mask = ::umask(022);
    // Files of an older build, made under the usual mask.
    const Uuid older = Uuid::random();
    const fs::path olderFolder = sessionsFolder() / older.toString();
    fs::create_directories(olderFolder / "frames");
    {
        RecordingManifest manifest;
        manifest.id = older;
        manifest.createdAt = wholeSeconds(now()) - std::chrono::hours(24);
        manifest.duration = 1;
        manifest.display = DisplayInfo{1, 320, 180, 320, 180};
        manifest.fingerprintHeight = 90;
        sharedJSONEncoder().write(manifest, olderFolder / RecordingFiles::manifest);
    }
    QFile frame(QString::fromStdString((olderFolder / "frames" / "000000.jpg").string()));
    ASSERT_TRUE(frame.open(QIODevice::WriteOnly));
    frame.write("not a picture, but the user's");
    frame.close();
    QDir(home_.path()).mkpath("quorva/cache/Quorva/work");
    QFile cached(home_.path() + "/quorva/cache/Quorva/kept.bin");
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write("cache");
    cached.close();
    for (const fs::path& path : {under("data"), under("data") / "Quorva", sessionsFolder(), olderFolder, olderFolder / "frames",
                                 under("config") / "Quorva", under("cache") / "Quorva"})
        fs::permissions(path, fs::perms(0755));
    for (const fs::path& path : {olderFolder / RecordingFiles::manifest, olderFolder / "frames" / "000000.jpg",
                                 under("config") / "Quorva" / "settings.json", under("cache") / "Quorva" / "kept.bin"})
        fs::permissions(path, fs::perms(0644));
    ASSERT_FALSE(openToOthers(under("data") / "Quorva").empty()) << "nothing to make private";

    startQuorvaInItsHome();
    startRecording(Pick::entireScreen, "");
    type("a few keys");
    pause(1500);
    stopRecording("");
    fs::path made;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& folder : recordings())
                if (folder != olderFolder && fs::exists(folder / RecordingFiles::guide))
                    made = folder;
            return !made.empty();
        },
        180000))
        << "no guide was made";
    pause(1500);
    screenshot("3-guide");
    ::umask(mask);

    EXPECT_TRUE(fs::exists(made / "frames" / "000000.jpg"));
    if (!fs::exists(made / RecordingFiles::audio))
        std::printf("no narration was recorded (no sound server?): audio.caf not checked\n");
    for (const char* part : {"data", "config", "cache"}) {
        const fs::path root = under(part) / "Quorva";
        ASSERT_TRUE(fs::exists(root)) << root;
        const auto open = openToOthers(root);
        EXPECT_TRUE(open.empty()) << "readable by others under " << root << ":\n" << ::testing::PrintToString(open);
    }
    // The temporary files of the application's own, if any.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(under("tmp"), error))
        if (entry.path().filename().string().rfind("quorva", 0) == 0) {
            const auto open = openToOthers(entry.path());
            EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open);
        }
}

} // namespace
} // namespace quorva::test
