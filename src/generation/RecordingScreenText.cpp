#include "generation/RecordingScreenText.h"

#include "generation/FramePicture.h"
#include "model/Logger.h"

#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

std::string contentKey(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toStdString();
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

// Frames read before that a frame is compared with, at most (their texts stay).
constexpr std::size_t kMostSeen = 1024;
// Frames replaced before they settled that a press told late may still ask for.
constexpr std::size_t kPassedKept = 4;

} // namespace

std::pair<std::int64_t, std::int64_t> fingerprintDistance(const std::uint8_t* a, const std::uint8_t* b,
                                                          std::size_t length)
{
    std::int64_t changed = 0;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        sum += d;
        changed += d >= 25;
    }
    return {changed, sum};
}

RegionDistance fingerprintDistance(const std::uint8_t* a, const std::uint8_t* b, int width, int height,
                                   const QSize& pictureSize, const QRect& region)
{
    if (width <= 0 || height <= 0 || pictureSize.isEmpty())
        return {};
    const int x0 = std::clamp(region.left() * width / pictureSize.width(), 0, width - 1);
    const int x1 = std::clamp(((region.right() + 1) * width + pictureSize.width() - 1) / pictureSize.width(), x0 + 1, width);
    const int y0 = std::clamp(region.top() * height / pictureSize.height(), 0, height - 1);
    const int y1 = std::clamp(((region.bottom() + 1) * height + pictureSize.height() - 1) / pictureSize.height(), y0 + 1,
                              height);
    RegionDistance out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto at = static_cast<std::size_t>(y) * width + x;
            const int d = std::abs(int(a[at]) - int(b[at]));
            out.sum += d;
            out.changed += d >= 25;
            ++out.pixels;
        }
    return out;
}

struct RecordingScreenText::State {
    struct Frame {
        FrameRecord record;
        std::vector<std::uint8_t> fingerprint;
        Clock::time_point arrived;
    };
    // One content of frame files that was read.
    struct Seen {
        std::string key;
        std::int64_t frame = 0;
        fs::path file;
        std::vector<std::uint8_t> fingerprint;
        std::shared_ptr<const FrameText> text;
    };

    fs::path folder;
    int fingerprintWidth = 0;
    int fingerprintHeight = 0;
    std::size_t fingerprintLength = 0;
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

    // The reading thread's own, used without the lock.
    std::vector<Seen> seen;
    std::list<std::pair<std::string, std::shared_ptr<const QImage>>> pictures; // most recent first

    void markSettled(Frame frame)
    {
        waiting.push_back(std::move(frame));
        while (waiting.size() > options.mostWaiting) {
            waiting.pop_front();
            ++work.skipped;
        }
    }

    // A picture read before, kept or decoded again; nothing when its file
    // no longer shows it.
    std::shared_ptr<const QImage> pictureOf(const Seen& earlier)
    {
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            if (it->first == earlier.key) {
                pictures.splice(pictures.begin(), pictures, it);
                return pictures.front().second;
            }
        const auto bytes = readFileBytes(earlier.file);
        if (!bytes || contentKey(*bytes) != earlier.key)
            return nullptr;
        auto decoded = decodeGreyPicture(*bytes);
        return decoded ? std::make_shared<const QImage>(std::move(*decoded)) : nullptr;
    }

    void keepPicture(const std::string& key, std::shared_ptr<const QImage> picture)
    {
        pictures.emplace_front(key, std::move(picture));
        while (pictures.size() > std::max<std::size_t>(1, options.picturesKept))
            pictures.pop_back();
    }

    // Earlier reads whose fingerprints show a region of the frame alike (at
    // most two, the most alike first), other than `primary`.
    std::vector<FrameTextSource> othersAlike(const Frame& frame, const QSize& size, const QRect& region,
                                             const std::string& primary)
    {
        std::vector<std::pair<std::int64_t, const Seen*>> ranked;
        if (frame.fingerprint.size() == fingerprintLength)
            for (const Seen& s : seen) {
                if (s.key == primary || s.fingerprint.size() != fingerprintLength)
                    continue;
                const auto d = fingerprintDistance(s.fingerprint.data(), frame.fingerprint.data(), fingerprintWidth,
                                                   fingerprintHeight, size, region);
                if (d.mostlyAlike())
                    ranked.emplace_back(d.changed * (1 << 20) + d.sum, &s);
            }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<FrameTextSource> out;
        for (const auto& [distance, s] : ranked) {
            if (out.size() >= 2)
                break;
            if (auto picture = pictureOf(*s))
                out.push_back({std::move(picture), s->text});
        }
        return out;
    }

    void read(const Frame& frame, TextRecognizer& recognizer);
    void run();
};

void RecordingScreenText::State::read(const Frame& frame, TextRecognizer& recognizer)
{
    const auto path = frame.record.resolvedIn(folder);
    const auto bytes = path ? readFileBytes(*path) : std::nullopt;
    if (!bytes)
        return;
    const std::string key = contentKey(*bytes);
    // The frames read before that may make the cheapest reference: the two
    // that look most like this one by their fingerprints, and the last one
    // read (content that scrolled looks unlike by fingerprints, yet moves
    // along).
    std::vector<const Seen*> candidates;
    // The lock is held only to hand a text over: this thread runs at the
    // lowest priority, and the recorder's threads (frames written, presses
    // told) must never wait on it while it waits for the processor.
    for (const Seen& s : seen)
        if (s.key == key) {
            std::lock_guard lock(mutex);
            texts[frame.record.index] = s.text;
            ++work.alike;
            return;
        }
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, const Seen*>> ranked;
    for (const Seen& s : seen)
        if (s.fingerprint.size() == fingerprintLength && frame.fingerprint.size() == fingerprintLength)
            ranked.emplace_back(fingerprintDistance(s.fingerprint.data(), frame.fingerprint.data(), fingerprintLength),
                                &s);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : x.second->frame > y.second->frame;
    });
    if (!seen.empty())
        candidates.push_back(&seen.back());
    for (std::size_t i = 0; i < ranked.size() && candidates.size() < 3; ++i)
        if (std::find(candidates.begin(), candidates.end(), ranked[i].second) == candidates.end())
            candidates.push_back(ranked[i].second);
    auto decoded = decodeGreyPicture(*bytes);
    if (!decoded)
        return;
    const auto picture = std::make_shared<const QImage>(std::move(*decoded));
    const Seen* chosen = nullptr;
    std::shared_ptr<const QImage> reference;
    std::optional<ChangedText> change;
    std::int64_t cheapest = 0;
    for (const Seen* candidate : candidates) {
        auto shown = pictureOf(*candidate);
        if (!shown)
            continue;
        ChangedText found = changedText(*picture, FrameTextReference{*shown, *candidate->text});
        const std::int64_t costs = readingCost(*picture, found, [&](const QRect& region) {
            return othersAlike(frame, picture->size(), region, candidate->key);
        });
        if (!change || costs < cheapest) {
            chosen = candidate;
            reference = std::move(shown);
            change = std::move(found);
            cheapest = costs;
        }
        if (cheapest == 0)
            break; // nothing to read: none could do better
    }
    std::optional<FrameText> text;
    FrameReadCost cost;
    if (chosen) {
        const OtherFrameTexts others = [&](const QRect& region) {
            return othersAlike(frame, picture->size(), region, chosen->key);
        };
        text = readChangedText(*picture, recognizer, FrameTextReference{*reference, *chosen->text}, *change, &cost,
                               &cancel, others);
    } else {
        text = readFrameText(*picture, recognizer, &cancel);
        cost = FrameReadCost{1, 0, std::int64_t(picture->width()) * picture->height(), true, false};
    }
    if (!text)
        return;
    keepPicture(key, picture);
    auto shared = std::make_shared<const FrameText>(std::move(*text));
    seen.push_back(Seen{key, frame.record.index, *path, frame.fingerprint, shared});
    if (seen.size() > kMostSeen)
        seen.erase(seen.begin()); // the oldest are the least likely to look alike
    std::lock_guard lock(mutex);
    texts[frame.record.index] = shared;
    ++work.framesRead;
    work.wholeReads += cost.whole;
    work.regionsAlike += cost.regionsAlike;
    work.pixelsRead += cost.pixels;
}

void RecordingScreenText::State::run()
{
    pthread_setname_np(pthread_self(), "quorva-reader");
    if (options.lowPriority)
        lowerThisThread();
    std::unique_ptr<TextRecognizer> recognizer =
        options.makeRecognizer ? options.makeRecognizer() : TextRecognizer::create();
    if (!recognizer) {
        readingLog().error("Screens are not read while recording: the text recogniser could not be loaded");
        return;
    }
    const auto settle = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.settleSeconds));
    std::unique_lock lock(mutex);
    for (;;) {
        if (stopped)
            break;
        if (latest && Clock::now() - latest->arrived >= settle) {
            markSettled(std::move(*latest));
            latest.reset();
        }
        if (waiting.empty()) {
            if (latest)
                wake.wait_until(lock, latest->arrived + settle);
            else
                wake.wait(lock);
            continue;
        }
        Frame next = std::move(waiting.front());
        waiting.pop_front();
        busy = true;
        lock.unlock();
        try {
            read(next, *recognizer);
        } catch (const std::exception& error) {
            readingLog().error("Frame {} could not be read while recording: {}", next.record.index, error.what());
        }
        const double cpu = threadCpuSeconds();
        lock.lock();
        busy = false;
        work.cpuSeconds = cpu;
        wake.notify_all();
    }
    work.cpuSeconds = threadCpuSeconds();
    busy = false;
    wake.notify_all();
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
    state_->fingerprintLength = static_cast<std::size_t>(state_->fingerprintWidth)
                                * static_cast<std::size_t>(state_->fingerprintHeight);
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
