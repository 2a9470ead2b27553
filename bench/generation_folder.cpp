// The guide of a recording folder made anew, as the application makes it
// after a recording stops (speech aside, sign-in details hidden): wall
// seconds, CPU seconds and peak memory of the run, and how many steps and
// hide drawings it made. The folder is copied first, so that the recording
// given is left as it was.
//
//   build/bench/generation_folder [--read-while-recording] [--hides-against-full-read]
//                                 [--hides-to FILE] [--progress] RECORDING_FOLDER...
//
// With --read-while-recording the frames are first handed, one after
// another, to the reading that runs while recording (as fast as it reads
// them, with the presses of the recording told as the recorder tells
// them), and the guide is then made as after the stop: the CPU seconds of
// that reading are printed apart. With --hides-against-full-read the
// sign-in details on the frames the guide's steps show are also found by
// reading each frame whole, and compared with what generation's incremental
// read finds (tests/generation/HidesAgainstFullRead.h). With --hides-to,
// every hide drawing of every step is written to FILE, one a line ("folder
// step frame reason x y width height"), to compare the hides of two builds.
// With --progress, each progress report is printed as it comes, with the
// seconds since the run began: how evenly the bar moves on real recordings.
//
// Prints one line per folder: folder, steps, hides, seconds, CPU seconds,
// CPU seconds of the reading while recording, peak MB while generating and
// MB once the run's threads have been idle a while.

#include "generation/GuideGenerator.h"
#if __has_include("generation/RecordingScreenText.h")
#include "generation/RecordingData.h"
#include "generation/RecordingScreenText.h"
#define QUORVA_READS_WHILE_RECORDING 1
#include "generation/HidesAgainstFullRead.h"
#endif

#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// A field of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMegabytes(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return 0;
}

// The peak is counted from here on.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Hands the frames to the reading that runs while recording, as the
// recorder would, and waits until it has read what it reads; its CPU seconds.
double readAsWhileRecording([[maybe_unused]] const std::filesystem::path& folder)
{
#ifdef QUORVA_READS_WHILE_RECORDING
    const quorva::RecordingData recording = quorva::loadRecordingData(folder);
    quorva::RecordingScreenText::Options options;
    options.lowPriority = false;
    options.mostWaiting = 1 << 20; // as fast as it reads, none left out
    const auto width = recording.fingerprints.width;
    const auto height = recording.fingerprints.height;
    auto reading = std::make_shared<quorva::RecordingScreenText>(folder, int(width), int(height), options);
    const auto length = static_cast<std::size_t>(width * height);
    // Presses are told as the recorder tells them: each button that went
    // down and each key that typed no character, once the frame on screen
    // at that moment has been written.
    std::vector<double> presses;
    for (const auto& event : recording.events)
        if (event.kind == quorva::TimelineEvent::Kind::down
            || (event.kind == quorva::TimelineEvent::Kind::key && event.key
                && event.key->kind != quorva::KeyInfo::Kind::text))
            presses.push_back(event.time);
    std::sort(presses.begin(), presses.end());
    auto press = presses.begin();
    const auto& frames = recording.manifest.frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        const auto at = recording.fingerprints.bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t(frame.index) * length);
        reading->frameWritten(frame, std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(length)));
        const double next = i + 1 < frames.size() ? frames[i + 1].time : std::numeric_limits<double>::infinity();
        for (; press != presses.end() && *press < next; ++press)
            reading->pressedAt(*press);
    }
    reading->waitUntilIdle();
    reading->recordingStopped();
    quorva::RecordingScreenText::publish(reading);
    return reading->work().cpuSeconds;
#else
    std::fprintf(stderr, "this build reads nothing while recording\n");
    std::exit(2);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RECORDING_FOLDER...\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    bool whileRecording = false;
    bool againstFullRead = false;
    bool showProgress = false;
    std::optional<std::filesystem::path> hidesFile;
    std::printf("%-40s %6s %6s %9s %9s %9s %9s %9s\n", "folder", "steps", "hides", "seconds", "CPU-s", "before-s",
                "peak MB", "later MB");
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--read-while-recording") {
            whileRecording = true;
            continue;
        }
        if (std::string(argv[i]) == "--hides-against-full-read") {
            againstFullRead = true;
            continue;
        }
        if (std::string(argv[i]) == "--progress") {
            showProgress = true;
            continue;
        }
        if (std::string(argv[i]) == "--hides-to" && i + 1 < argc) {
            hidesFile = argv[++i];
            continue;
        }
        const std::filesystem::path given(argv[i]);
        const auto folder = std::filesystem::temp_directory_path()
                            / ("quorva-generation-folder-" + std::to_string(::getpid()) + "-" + std::to_string(i));
        std::filesystem::remove_all(folder);
        std::filesystem::copy(given, folder, std::filesystem::copy_options::recursive);
        std::filesystem::remove(folder / "guide.json");
        const double readBefore = whileRecording ? readAsWhileRecording(folder) : 0;
        resetPeakMemory();
        const double cpu = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        quorva::GenerationOptions options;
        options.hideSignInDetails = true;
        quorva::CallbackProgressRelay relay([&](const std::string& message, double fraction) {
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("  %8.3f s  %5.3f  %s\n", at, fraction, message.c_str());
        });
        const quorva::Guide guide =
            quorva::buildGuideFromRecording(folder, nullptr, showProgress ? &relay : nullptr, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpuUsed = cpuSeconds() - cpu;
        const double peak = statusMegabytes("VmHWM");
        QThread::sleep(35); // the recognition threads end after 30 idle seconds
        const double later = statusMegabytes("VmRSS");
        int hides = 0;
        for (const auto& step : guide.steps)
            for (const auto& drawing : step.userAnnotations)
                hides += drawing.autoHidden.has_value();
        std::printf("%-40s %6zu %6d %9.2f %9.2f %9.2f %9.0f %9.0f\n", given.filename().string().c_str(),
                    guide.steps.size(), hides, seconds, cpuUsed, readBefore, peak, later);
        std::fflush(stdout);
        if (hidesFile) {
            std::ofstream out(*hidesFile, std::ios::app);
            for (std::size_t s = 0; s < guide.steps.size(); ++s)
                for (const auto& drawing : guide.steps[s].userAnnotations)
                    if (drawing.autoHidden && drawing.points.size() >= 2) {
                        const auto& a = drawing.points[0];
                        const auto& b = drawing.points[1];
                        out << given.filename().string() << ' ' << s + 1 << ' ' << guide.steps[s].frameIndex << ' '
                            << *drawing.autoHidden << ' ' << std::min(a.x, b.x) << ' ' << std::min(a.y, b.y) << ' '
                            << std::abs(a.x - b.x) << ' ' << std::abs(a.y - b.y) << '\n';
                    }
        }
        if (againstFullRead) {
#ifdef QUORVA_READS_WHILE_RECORDING
            const auto compared = quorva::test::compareHidesWithFullRead(
                folder, quorva::framesToScan(guide.steps, quorva::loadRecordingData(folder)));
            std::printf("  hides on %zu frames: %zu by whole reads, %zu by the incremental read, %zu lost\n",
                        compared.frames.size(), compared.wholeBoxes(), compared.incrementalBoxes(),
                        compared.lostBoxes());
            for (const auto& frame : compared.frames)
                for (const auto& lost : frame.lost)
                    std::printf("  lost on frame %lld: %s at %.4f %.4f %.4f x %.4f\n",
                                static_cast<long long>(frame.frame), lost.reason.c_str(), lost.rect.x, lost.rect.y,
                                lost.rect.width, lost.rect.height);
            std::fflush(stdout);
#else
            std::fprintf(stderr, "this build reads every frame whole\n");
#endif
        }
        std::filesystem::remove_all(folder);
    }
    return 0;
}
