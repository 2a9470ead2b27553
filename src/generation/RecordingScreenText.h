#pragma once

#include "generation/FrameText.h"
#include "generation/ScreenTextReader.h"
#include "model/RecordingManifest.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorva {

// The frames of a recording read while it is recorded, so that the guide is
// ready when the recording stops: each frame that stays on screen a moment
// (most steps show such a frame) is read at the lowest priority, in a
// process of its own (or on a thread), against the frame read before that
// looks most like it (only where they differ, see ScreenTextReader.h). It never slows the capture or
// the recorded application: it runs only when the computer has time to
// spare, falls behind rather than queue without end, and gives up what it is
// reading when the recording stops. Generation takes what is ready (`take`)
// and reads the rest itself.
class RecordingScreenText {
public:
    struct Options {
        // A frame counts once it stayed this long, or once nothing newer came for this long.
        double settleSeconds = 0.3;
        // Frames waiting to be read, at most; the oldest go first (generation reads them if it needs them).
        std::size_t mostWaiting = 16;
        // Decoded pictures kept to read against (in grey: 2 MB for 1920 x 1080).
        std::size_t picturesKept = 8;
        // Run at the lowest priority; off in tests.
        bool lowPriority = true;
        // The program that reads in a process of its own, with its arguments
        // (see ScreenReaderProcess.h); none reads on a thread of this process.
        std::vector<std::string> readerCommand;
        // Makes the thread's recogniser, when read on a thread; none uses the on-device one.
        std::function<std::unique_ptr<TextRecognizer>()> makeRecognizer;
    };

    RecordingScreenText(std::filesystem::path folder, int fingerprintWidth, int fingerprintHeight);
    RecordingScreenText(std::filesystem::path folder, int fingerprintWidth, int fingerprintHeight, Options options);
    // Stops reading (the read under way is given up); returns at once.
    ~RecordingScreenText();
    RecordingScreenText(const RecordingScreenText&) = delete;
    RecordingScreenText& operator=(const RecordingScreenText&) = delete;

    const std::filesystem::path& folder() const;

    // A frame the recorder has written into the folder, with its fingerprint.
    // On the recorder's writer thread; returns at once.
    void frameWritten(const FrameRecord& frame, std::vector<std::uint8_t> fingerprint);
    // A button or a key that is no typed character went down `time` seconds
    // into the recording: the frame on screen then is read however briefly
    // it stayed (a step's picture is the screen as it was pressed). The
    // press may be told after a frame or two that came later. Returns at once.
    void pressedAt(double time);
    // The recording stopped: no frame comes any more, the read under way is
    // given up and nothing more is read. Returns at once.
    void recordingStopped();
    // Waits until every frame that has settled is read (tests and benchmarks).
    void waitUntilIdle();

    // The texts read so far, by frame index.
    std::map<std::int64_t, std::shared_ptr<const FrameText>> texts() const;

    struct Work {
        int framesRead = 0;   // frames whose text was read (in part or whole)
        int wholeReads = 0;   // of them, read whole
        int alike = 0;        // frames found showing what a frame read before showed
        int regionsAlike = 0; // regions found showing what a frame read before showed there
        int skipped = 0;      // settled frames left unread (more waited than may)
        std::int64_t pixelsRead = 0;
        double cpuSeconds = 0; // of the reading thread
    };
    Work work() const;

    // The readings of recordings in progress or just stopped, by recording
    // folder: the recording's wiring publishes one when it starts, and the
    // generation of that folder takes it (once). At most a few are kept.
    static void publish(const std::shared_ptr<RecordingScreenText>& reading);
    static std::shared_ptr<RecordingScreenText> take(const std::filesystem::path& folder);
    static void discard(const std::filesystem::path& folder);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quorva
