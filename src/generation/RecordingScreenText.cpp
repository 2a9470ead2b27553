#include "generation/RecordingScreenText.h"

#include "generation/ScreenReaderProcess.h"
#include "model/Logger.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorva {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const Logger& readingLog()
{
    static const Logger logger("Generation");
    return logger;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The calling thread runs only when nothing else wants the processor.
void lowerThisThread()
{
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 19);
    sched_param none{};
    none.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

fs::path normalFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    fs::path normal = (ec ? folder : absolute).lexically_normal();
    if (normal.filename().empty() && normal.has_parent_path())
        normal = normal.parent_path(); // no trailing separator
    return normal;
}

// Frames replaced before they settled that a press told late may still ask for.
constexpr std::size_t kPassedKept = 4;

} // namespace

struct RecordingScreenText::State {
    struct Frame {
        FrameRecord record;
        std::vector<std::uint8_t> fingerprint;
        Clock::time_point arrived;
    };
    fs::path folder;
    int fingerprintWidth = 0;
    int fingerprintHeight = 0;
    Options options;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    bool busy = false;
    std::atomic<bool> cancel{false};
    std::optional<Frame> latest; // not yet known to have settled
    std::deque<Frame> passed;    // the last few replaced before they settled, the oldest first
    std::deque<Frame> waiting;   // settled, not read yet
    std::map<std::int64_t, std::shared_ptr<const FrameText>> texts;
    Work work;

    // The reading process, while there is one (killed when the recording stops).
    std::shared_ptr<ScreenReaderProcess> process;

    void markSettled(Frame frame)
    {
        waiting.push_back(std::move(frame));
        while (waiting.size() > options.mostWaiting) {
            waiting.pop_front();
            ++work.skipped;
        }
    }

    // Hands over what a read found.
    void keep(const Frame& frame, const std::optional<ScreenTextReader::Read>& read);
    void run();
    std::optional<Frame> next();
    void readHere();
    void readInProcess();
};

void RecordingScreenText::State::keep(const Frame& frame, const std::optional<ScreenTextReader::Read>& read)
{
    if (!read)
        return;
    std::lock_guard lock(mutex);
    texts[frame.record.index] = read->text;
    if (read->alike) {
        ++work.alike;
        return;
    }
    ++work.framesRead;
    work.wholeReads += read->cost.whole;
    work.regionsAlike += read->cost.regionsAlike;
    work.pixelsRead += read->cost.pixels;
}

void RecordingScreenText::State::run()
{
    pthread_setname_np(pthread_self(), "quorva-reader");
    if (options.readerCommand.empty())
        readHere();
    else
        readInProcess();
    // Nothing more is read, whether the recording stopped or the reading failed.
    std::lock_guard lock(mutex);
    stopped = true;
    waiting.clear();
    latest.reset();
    passed.clear();
    busy = false;
    wake.notify_all();
}

// The next frame to read, once one has settled; nothing once the recording stopped.
std::optional<RecordingScreenText::State::Frame> RecordingScreenText::State::next()
{
    const auto settle = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.settleSeconds));
    std::unique_lock lock(mutex);
    busy = false;
    wake.notify_all();
    for (;;) {
        if (stopped)
            return std::nullopt;
        if (latest && Clock::now() - latest->arrived >= settle) {
            markSettled(std::move(*latest));
            latest.reset();
        }
        if (!waiting.empty())
            break;
        if (latest)
            wake.wait_until(lock, latest->arrived + settle);
        else
            wake.wait(lock);
    }
    Frame frame = std::move(waiting.front());
    waiting.pop_front();
    busy = true;
    return frame;
}

// On this thread, lowered to the lowest priority (tests and benchmarks).
void RecordingScreenText::State::readHere()
{
    if (options.lowPriority)
        lowerThisThread();
    std::unique_ptr<TextRecognizer> recognizer =
        options.makeRecognizer ? options.makeRecognizer() : TextRecognizer::create();
    if (!recognizer) {
        readingLog().error("Screens are not read while recording: the text recogniser could not be loaded");
        return;
    }
    ScreenTextReader reader(folder, fingerprintWidth, fingerprintHeight, options.picturesKept);
    while (auto frame = next()) {
        std::optional<ScreenTextReader::Read> read;
        try {
            read = reader.read(frame->record, frame->fingerprint, *recognizer, &cancel);
        } catch (const std::exception& error) {
            readingLog().error("Frame {} could not be read while recording: {}", frame->record.index, error.what());
        }
        keep(*frame, read);
        const double cpu = threadCpuSeconds();
        std::lock_guard lock(mutex);
        work.cpuSeconds = cpu;
    }
    std::lock_guard lock(mutex);
    work.cpuSeconds = threadCpuSeconds();
}

// In the reading process: this thread only hands frames over and waits for
// their texts, at the application's own priority.
void RecordingScreenText::State::readInProcess()
{
    std::string error;
    auto started = ScreenReaderProcess::start(options.readerCommand,
                                              {folder, fingerprintWidth, fingerprintHeight, options.picturesKept,
                                               options.lowPriority},
                                              &error);
    if (!started) {
        readingLog().error("Screens are not read while recording: {}", error);
        return;
    }
    std::shared_ptr<ScreenReaderProcess> reading(std::move(started));
    {
        std::lock_guard lock(mutex);
        if (stopped)
            return; // stopped while it started
        process = reading;
    }
    while (auto frame = next()) {
        const auto reply = reading->read(frame->record, frame->fingerprint);
        if (!reply) {
            std::lock_guard lock(mutex);
            if (!stopped)
                readingLog().error("Screens are no longer read while recording: the reading process ended");
            break;
        }
        keep(*frame, reply->read);
        std::lock_guard lock(mutex);
        work.cpuSeconds = reply->cpuSeconds;
    }
    std::lock_guard lock(mutex);
    process.reset();
    // The process is killed and reaped as the last hold on it goes: here.
}

RecordingScreenText::RecordingScreenText(fs::path folder, int fingerprintWidth, int fingerprintHeight)
    : RecordingScreenText(std::move(folder), fingerprintWidth, fingerprintHeight, Options{})
{
}

RecordingScreenText::RecordingScreenText(fs::path folder, int fingerprintWidth, int fingerprintHeight,
                                         Options options)
    : state_(std::make_shared<State>())
{
    state_->folder = normalFolder(folder);
    state_->fingerprintWidth = std::max(0, fingerprintWidth);
    state_->fingerprintHeight = std::max(0, fingerprintHeight);
    state_->options = std::move(options);
    // The thread holds the state: it ends by itself, after the object is gone.
    std::thread([state = state_] { state->run(); }).detach();
}

RecordingScreenText::~RecordingScreenText()
{
    recordingStopped();
}

const fs::path& RecordingScreenText::folder() const
{
    return state_->folder;
}

void RecordingScreenText::frameWritten(const FrameRecord& frame, std::vector<std::uint8_t> fingerprint)
{
    std::lock_guard lock(state_->mutex);
    if (state_->stopped)
        return;
    State::Frame arrived{frame, std::move(fingerprint), Clock::now()};
    if (state_->latest) {
        // The frame before stayed until this one came.
        if (frame.time - state_->latest->record.time >= state_->options.settleSeconds) {
            state_->markSettled(std::move(*state_->latest));
        } else {
            // It may yet turn out to be on screen at a press told late.
            state_->passed.push_back(std::move(*state_->latest));
            while (state_->passed.size() > kPassedKept)
                state_->passed.pop_front();
        }
    }
    state_->latest = std::move(arrived);
    state_->wake.notify_all();
}

void RecordingScreenText::pressedAt(double time)
{
    std::lock_guard lock(state_->mutex);
    if (state_->stopped)
        return;
    // The frame on screen at the press: the last that came at or before it.
    if (state_->latest && state_->latest->record.time <= time) {
        state_->markSettled(std::move(*state_->latest));
        state_->latest.reset();
    } else {
        for (auto it = state_->passed.rbegin(); it != state_->passed.rend(); ++it)
            if (it->record.time <= time) {
                state_->markSettled(std::move(*it));
                state_->passed.erase(std::next(it).base());
                break;
            }
    }
    // Older frames than it were off the screen by then.
    std::erase_if(state_->passed, [&](const State::Frame& f) { return f.record.time <= time; });
    state_->wake.notify_all();
}

void RecordingScreenText::recordingStopped()
{
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->cancel = true;
    if (state_->process)
        state_->process->kill();
    state_->waiting.clear();
    state_->latest.reset();
    state_->passed.clear();
    state_->wake.notify_all();
}

void RecordingScreenText::waitUntilIdle()
{
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (state_->stopped && !state_->busy)
            return;
        if (!state_->busy && state_->waiting.empty()) {
            if (!state_->latest)
                return;
            // The last frame counts once it has stayed long enough.
            const auto settle = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(state_->options.settleSeconds));
            if (Clock::now() - state_->latest->arrived >= settle + std::chrono::milliseconds(50))
                return;
        }
        state_->wake.wait_for(lock, std::chrono::milliseconds(20));
    }
}

std::map<std::int64_t, std::shared_ptr<const FrameText>> RecordingScreenText::texts() const
{
    std::lock_guard lock(state_->mutex);
    return state_->texts;
}

RecordingScreenText::Work RecordingScreenText::work() const
{
    std::lock_guard lock(state_->mutex);
    return state_->work;
}

namespace {

struct Registry {
    std::mutex mutex;
    std::list<std::shared_ptr<RecordingScreenText>> readings; // the newest last
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

constexpr std::size_t kMostReadings = 4;

} // namespace

void RecordingScreenText::publish(const std::shared_ptr<RecordingScreenText>& reading)
{
    if (!reading)
        return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.readings.remove_if([&](const auto& other) { return other->folder() == reading->folder(); });
    r.readings.push_back(reading);
    while (r.readings.size() > kMostReadings)
        r.readings.pop_front();
}

std::shared_ptr<RecordingScreenText> RecordingScreenText::take(const fs::path& folder)
{
    const fs::path wanted = normalFolder(folder);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.readings.begin(); it != r.readings.end(); ++it)
        if ((*it)->folder() == wanted) {
            auto found = *it;
            r.readings.erase(it);
            return found;
        }
    return nullptr;
}

void RecordingScreenText::discard(const fs::path& folder)
{
    take(folder);
}

} // namespace quorva
