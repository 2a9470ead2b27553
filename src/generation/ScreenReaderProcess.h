#pragma once

#include "generation/ScreenTextReader.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The argument that makes a program that links this library run as the
// reading process (`runScreenReader`) instead of itself.
inline constexpr const char* kReadScreensArgument = "--read-recording-screens";
// The descriptor the reading process talks to its parent over.
inline constexpr int kScreenReaderDescriptor = 3;

// The reading of a recording's screens done in a process of its own, at the
// lowest priority. A thread at that priority gets almost no processor while
// other work keeps it busy; were it one of the application's threads, the
// application could not end until it had run again, and its windows would
// stay on screen all that while. The process is killed when the reading
// ends and nobody waits for it.
class ScreenReaderProcess {
public:
    struct Options {
        std::filesystem::path folder;
        int fingerprintWidth = 0;
        int fingerprintHeight = 0;
        std::size_t picturesKept = 8;
        bool lowPriority = true;
    };

    // Starts `command` (the program, then its arguments) with the socket at
    // kScreenReaderDescriptor. Nothing, with the reason in `error`, when it
    // can't start.
    static std::unique_ptr<ScreenReaderProcess> start(const std::vector<std::string>& command, const Options& options,
                                                      std::string* error = nullptr);
    // Kills the process and reaps it.
    ~ScreenReaderProcess();
    ScreenReaderProcess(const ScreenReaderProcess&) = delete;
    ScreenReaderProcess& operator=(const ScreenReaderProcess&) = delete;

    struct Reply {
        std::optional<ScreenTextReader::Read> read; // nothing: the frame could not be read
        double cpuSeconds = 0;                      // of the reading process so far
    };
    // Has the process read one frame; waits for its answer. Nothing when the
    // process is gone or answered what can't be understood.
    std::optional<Reply> read(const FrameRecord& frame, const std::vector<std::uint8_t>& fingerprint);

    // Ends the process at once; any thread may call it. A read waiting for
    // its answer then returns nothing.
    void kill();

    pid_t processID() const;

private:
    ScreenReaderProcess(pid_t pid, int socket);

    mutable std::mutex mutex_; // guards pid_ against its reaping
    pid_t pid_ = 0;
    int socket_ = -1;
    // What the process sent, by frame, to take the lines it sends again from.
    std::map<std::int64_t, std::shared_ptr<const FrameText>> received_;
};

// The reading process: reads the frames its parent sends over `descriptor`
// and answers with their texts, until the parent goes. Returns the exit status.
int runScreenReader(int descriptor = kScreenReaderDescriptor);

// The command that starts this program as the reading process.
std::vector<std::string> thisProgramAsScreenReader();

} // namespace quorva
