#include "generation/FrameContent.h"

#include "generation/FramePicture.h"
#include "generation/RecordingScreenText.h"
#include "model/Logger.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <malloc.h>
#include <set>

namespace quorva {

QThreadPool& recognitionPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
        return p;
    }();
    return *pool;
}

void releaseFreedMemory()
{
    ::malloc_trim(0);
}

FrameContent::ReleaseFreedMemory::~ReleaseFreedMemory()
{
    releaseFreedMemory();
}

struct FrameContent::Entry {
    std::filesystem::path file;
    std::shared_ptr<const QImage> picture;                 // under the cache's lock
    std::list<std::shared_ptr<Entry>>::iterator listed;    // in recentlyUsed_ while `picture` is held
    std::optional<WholeFrameTextFuture> text;              // under the cache's lock
    std::shared_ptr<std::promise<std::shared_ptr<const FrameText>>> promise; // set once read
    std::optional<std::shared_future<void>> decoding;      // under the cache's lock, while one thread decodes it
};

namespace {

std::size_t bytesOf(const QImage& picture)
{
    return static_cast<std::size_t>(picture.sizeInBytes());
}

FrameContent::WholeFrameTextFuture readyText(std::shared_ptr<const FrameText> text)
{
    std::promise<std::shared_ptr<const FrameText>> ready;
    ready.set_value(std::move(text));
    return ready.get_future().share();
}

} // namespace

FrameContent::FrameContent(const RecordingData& recording, std::size_t pictureBudget,
                           std::shared_ptr<RecordingScreenText> readWhileRecording)
    : recording_(recording), pictureBudget_(pictureBudget)
{
    if (readWhileRecording) {
        const auto frameCount = static_cast<std::int64_t>(recording.manifest.frames.size());
        for (auto& [frame, text] : readWhileRecording->texts())
            if (frame >= 0 && frame < frameCount && text)
                recorded_.emplace(frame, std::move(text));
    }
}

FrameContent::~FrameContent()
{
    std::vector<std::shared_future<void>> running;
    {
        const std::lock_guard guard(mutex_);
        running = running_;
    }
    for (auto& task : running)
        task.wait();
}

std::shared_ptr<FrameContent::Entry> FrameContent::entryFor(std::int64_t frameIndex, std::string* bytes)
{
    {
        const std::lock_guard guard(mutex_);
        if (auto found = byIndex_.find(frameIndex); found != byIndex_.end())
            return found->second;
    }
    const auto path = recording_.framePath(frameIndex);
    if (!path)
        return nullptr;
    auto read = readFileBytes(*path);
    if (!read)
        return nullptr;
    // Frames with the same bytes are one content, whatever their index.
    const std::string key = contentKey(*read);
    const std::lock_guard guard(mutex_);
    auto& entry = byContent_[key];
    if (!entry) {
        entry = std::make_shared<Entry>();
        entry->file = *path;
        entry->listed = recentlyUsed_.end();
    }
    byIndex_[frameIndex] = entry;
    if (bytes)
        *bytes = std::move(*read);
    return entry;
}

std::shared_ptr<const QImage> FrameContent::pictureOf(const std::shared_ptr<Entry>& entry, std::string bytes)
{
    // One thread decodes a picture; another that asks meanwhile waits for it
    // (a decode waits for nothing else).
    std::promise<void> decoded;
    for (;;) {
        std::unique_lock lock(mutex_);
        if (entry->picture) {
            recentlyUsed_.splice(recentlyUsed_.begin(), recentlyUsed_, entry->listed);
            return entry->picture;
        }
        if (!entry->decoding) {
            entry->decoding = decoded.get_future().share();
            break;
        }
        const std::shared_future<void> other = *entry->decoding;
        lock.unlock();
        other.wait(); // then taken, or (not decoded, pushed out again) decoded here
    }
    struct Done {
        FrameContent& content;
        const std::shared_ptr<Entry>& entry;
        std::promise<void>& decoded;
        ~Done()
        {
            {
                const std::lock_guard guard(content.mutex_);
                entry->decoding.reset();
            }
            decoded.set_value();
        }
    } done{*this, entry, decoded};
    if (bytes.empty()) {
        auto read = readFileBytes(entry->file);
        if (!read)
            return nullptr;
        bytes = std::move(*read);
    }
    auto decodedPicture = decodePicture(bytes);
    if (!decodedPicture)
        return nullptr;
    auto picture = std::make_shared<const QImage>(std::move(*decodedPicture));

    const std::lock_guard guard(mutex_);
    ++decodes_;
    if (entry->picture) // another thread was quicker
        return entry->picture;
    entry->picture = picture;
    recentlyUsed_.push_front(entry);
    entry->listed = recentlyUsed_.begin();
    pictureBytes_ += bytesOf(*picture);
    // Over the budget, the least recently used pictures go (the newest stays).
    while (pictureBytes_ > pictureBudget_ && recentlyUsed_.size() > 1) {
        const std::shared_ptr<Entry> oldest = recentlyUsed_.back();
        recentlyUsed_.pop_back();
        pictureBytes_ -= bytesOf(*oldest->picture);
        oldest->picture.reset();
        oldest->listed = recentlyUsed_.end();
    }
    return picture;
}

std::shared_ptr<const QImage> FrameContent::picture(std::int64_t frameIndex)
{
    std::string bytes;
    const auto entry = entryFor(frameIndex, &bytes);
    if (!entry)
        return nullptr;
    return pictureOf(entry, std::move(bytes));
}

std::shared_ptr<const QImage> FrameContent::pictureDownTo(std::int64_t frameIndex,
                                                         const std::function<int(int height)>& rows)
{
    std::string bytes;
    const auto entry = entryFor(frameIndex, &bytes);
    if (!entry)
        return nullptr;
    {
        const std::lock_guard guard(mutex_);
        if (entry->picture) {
            recentlyUsed_.splice(recentlyUsed_.begin(), recentlyUsed_, entry->listed);
            return entry->picture;
        }
        for (auto top = tops_.begin(); top != tops_.end(); ++top)
            if (top->entry == entry && top->rows >= rows(top->picture->height())) {
                tops_.splice(tops_.begin(), tops_, top);
                return tops_.front().picture;
            }
    }
    if (bytes.empty()) {
        auto read = readFileBytes(entry->file);
        if (!read)
            return nullptr;
        bytes = std::move(*read);
    }
    int decodedRows = -1; // decoded whole unless told
    auto decoded = decodePictureDownTo(bytes, [&](int height) { return decodedRows = rows(height); });
    if (!decoded)
        return nullptr;
    if (decodedRows < 0 || decodedRows > decoded->height())
        decodedRows = decoded->height();
    auto picture = std::make_shared<const QImage>(std::move(*decoded));
    const std::lock_guard guard(mutex_);
    ++decodes_;
    tops_.push_front({entry, decodedRows, picture});
    while (tops_.size() > kTopsKept)
        tops_.pop_back();
    return picture;
}

std::vector<FrameTextSource> FrameContent::othersAlike(std::int64_t frameIndex, std::int64_t primary,
                                                      const QSize& size, const QRect& region, const Texts& read)
{
    const FingerprintStore& prints = recording_.fingerprints;
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(0, prints.width * prints.height));
    const auto count = prints.frameCount();
    if (length == 0 || frameIndex < 0 || frameIndex >= count)
        return {};
    const auto at = [&](std::int64_t frame) { return prints.bytes.data() + static_cast<std::size_t>(frame) * length; };
    std::vector<std::pair<std::int64_t, std::int64_t>> ranked; // distance, frame
    std::map<std::int64_t, std::shared_ptr<const FrameText>> texts;
    for (const auto& [frame, text] : read) {
        if (frame == primary || frame >= count)
            continue;
        const auto d = fingerprintDistance(at(frameIndex), at(frame), static_cast<int>(prints.width),
                                           static_cast<int>(prints.height), size, region);
        if (d.mostlyAlike()) {
            ranked.emplace_back(d.changed * (1 << 20) + d.sum, frame);
            texts.emplace(frame, text);
        }
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<FrameTextSource> out;
    for (const auto& [distance, frame] : ranked) {
        if (out.size() >= 2)
            break;
        if (auto shown = greyPicture(frame))
            out.push_back({std::move(shown), texts.at(frame)});
    }
    return out;
}

std::shared_ptr<const QImage> FrameContent::greyPicture(std::int64_t frameIndex)
{
    {
        const std::lock_guard guard(mutex_);
        for (auto it = greys_.begin(); it != greys_.end(); ++it)
            if (it->first == frameIndex) {
                greys_.splice(greys_.begin(), greys_, it);
                return greys_.front().second;
            }
    }
    const auto path = recording_.framePath(frameIndex);
    const auto bytes = path ? readFileBytes(*path) : std::nullopt;
    auto decoded = bytes ? decodeGreyPicture(*bytes) : std::nullopt;
    if (!decoded)
        return nullptr;
    auto grey = std::make_shared<const QImage>(std::move(*decoded));
    const std::lock_guard guard(mutex_);
    greys_.emplace_front(frameIndex, grey);
    while (greys_.size() > kGreysKept)
        greys_.pop_back();
    return grey;
}

std::vector<std::int64_t> FrameContent::referenceCandidates(std::int64_t frameIndex, const Texts& read) const
{
    // The two read frames whose fingerprints are nearest, and the read
    // frames just before and after (content that scrolled looks unlike by
    // fingerprints, yet moves along).
    std::vector<std::int64_t> out;
    const FingerprintStore& prints = recording_.fingerprints;
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(0, prints.width * prints.height));
    const auto count = prints.frameCount();
    const bool comparable = length > 0 && frameIndex >= 0 && frameIndex < count;
    std::vector<std::pair<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::int64_t>> ranked;
    for (const auto& [frame, text] : read) {
        std::pair<std::int64_t, std::int64_t> d{0, 0};
        if (comparable && frame < count)
            d = fingerprintDistance(prints.bytes.data() + static_cast<std::size_t>(frameIndex) * length,
                                    prints.bytes.data() + static_cast<std::size_t>(frame) * length, length);
        ranked.push_back({{d.first, d.second, std::abs(frame - frameIndex)}, frame});
    }
    std::sort(ranked.begin(), ranked.end());
    for (std::size_t i = 0; i < std::min<std::size_t>(2, ranked.size()); ++i)
        out.push_back(ranked[i].second);
    const auto after = read.upper_bound(frameIndex);
    if (after != read.end() && std::find(out.begin(), out.end(), after->first) == out.end())
        out.push_back(after->first);
    if (after != read.begin()) {
        const auto before = std::prev(after);
        if (std::find(out.begin(), out.end(), before->first) == out.end())
            out.push_back(before->first);
    }
    return out;
}

void FrameContent::readRun(const std::vector<std::pair<std::int64_t, std::shared_ptr<Entry>>>& run, Texts known)
{
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    for (const auto& [frame, entry] : run) {
        std::shared_ptr<const FrameText> text;
        FrameReadCost cost;
        try {
            // Text is read in grey.
            const auto shown = greyPicture(frame);
            if (shown && recognizer) {
                std::vector<std::pair<std::int64_t, std::shared_ptr<const FrameText>>> candidates;
                for (const auto candidate : referenceCandidates(frame, known))
                    candidates.emplace_back(candidate, known.at(candidate));
                // The reference that leaves the least to read.
                std::optional<std::int64_t> chosen;
                std::shared_ptr<const QImage> referencePicture;
                std::shared_ptr<const FrameText> referenceText;
                std::optional<ChangedText> change;
                std::int64_t cheapest = 0;
                for (const auto& [candidate, candidateText] : candidates) {
                    const auto candidatePicture = greyPicture(candidate);
                    if (!candidatePicture)
                        continue;
                    ChangedText found = changedText(*shown, FrameTextReference{*candidatePicture, *candidateText});
                    const std::int64_t costs =
                        readingCost(*shown, found, [&, frame = frame, candidate = candidate](const QRect& region) {
                            return othersAlike(frame, candidate, shown->size(), region, known);
                        });
                    if (!change || costs < cheapest) {
                        chosen = candidate;
                        referencePicture = candidatePicture;
                        referenceText = candidateText;
                        change = std::move(found);
                        cheapest = costs;
                    }
                    if (cheapest == 0)
                        break; // nothing to read: none could do better
                }
                std::optional<FrameText> read;
                if (chosen) {
                    const OtherFrameTexts others = [&, frame = frame](const QRect& region) {
                        return othersAlike(frame, *chosen, shown->size(), region, known);
                    };
                    read = readChangedText(*shown, *recognizer, FrameTextReference{*referencePicture, *referenceText},
                                           *change, &cost, nullptr, others);
                } else {
                    read = readFrameText(*shown, *recognizer);
                    cost.whole = true;
                }
                if (read)
                    text = std::make_shared<const FrameText>(std::move(*read));
            }
        } catch (const std::exception& error) {
            Logger("Generation").error("Frame {} could not be read: {}", frame, error.what());
        } catch (...) {
            Logger("Generation").error("Frame {} could not be read", frame);
        }
        {
            const std::lock_guard guard(mutex_);
            ++wholeFrameReads_;
            wholeReads_ += cost.whole;
            if (text)
                finished_[frame] = text;
        }
        if (text)
            known[frame] = text;
        entry->promise->set_value(std::move(text));
    }
}

void FrameContent::readWholeFrames(const std::vector<std::int64_t>& frameIndices)
{
    const std::set<std::int64_t> frames(frameIndices.begin(), frameIndices.end());
    // Frames read while recording first: another frame showing the same
    // content then takes that text.
    std::vector<std::int64_t> ordered;
    for (const auto frame : frames)
        if (recorded_.contains(frame))
            ordered.push_back(frame);
    for (const auto frame : frames)
        if (!recorded_.contains(frame))
            ordered.push_back(frame);
    std::vector<std::pair<std::int64_t, std::shared_ptr<Entry>>> missing;
    for (const auto frame : ordered) {
        const auto entry = entryFor(frame, nullptr);
        if (!entry)
            continue;
        const std::lock_guard guard(mutex_);
        if (entry->text)
            continue;
        if (const auto recorded = recorded_.find(frame); recorded != recorded_.end()) {
            entry->text = readyText(recorded->second);
            ++textsFromRecording_;
            continue;
        }
        entry->promise = std::make_shared<std::promise<std::shared_ptr<const FrameText>>>();
        entry->text = entry->promise->get_future().share();
        missing.emplace_back(frame, entry);
    }
    if (missing.empty())
        return;
    std::sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Runs of frames that follow one another, one per thread of the pool.
    const std::size_t runs =
        std::min(missing.size(), static_cast<std::size_t>(std::max(1, recognitionPool().maxThreadCount())));
    const std::size_t size = (missing.size() + runs - 1) / runs;
    // A frame is read against the reading done while recording, the frames
    // read before these were asked for and those read before it in its own
    // run; never against what other runs read meanwhile, so that the same
    // frames are read the same way however the threads go.
    Texts known;
    {
        const std::lock_guard guard(mutex_);
        known = recorded_;
        known.insert(finished_.begin(), finished_.end());
    }
    for (std::size_t start = 0; start < missing.size(); start += size) {
        std::vector<std::pair<std::int64_t, std::shared_ptr<Entry>>> run(
            missing.begin() + static_cast<std::ptrdiff_t>(start),
            missing.begin() + static_cast<std::ptrdiff_t>(std::min(missing.size(), start + size)));
        auto finished = std::make_shared<std::promise<void>>();
        {
            const std::lock_guard guard(mutex_);
            running_.push_back(finished->get_future().share());
        }
        recognitionPool().start([this, run = std::move(run), finished, known] {
            readRun(run, known);
            finished->set_value();
        });
    }
}

FrameContent::WholeFrameTextFuture FrameContent::wholeFrameText(std::int64_t frameIndex)
{
    readWholeFrames({frameIndex});
    const auto entry = entryFor(frameIndex, nullptr);
    if (!entry)
        return readyText(nullptr);
    const std::lock_guard guard(mutex_);
    return entry->text ? *entry->text : readyText(nullptr);
}

void FrameContent::waitForWholeFrames(const std::vector<std::int64_t>& frameIndices,
                                      const std::function<void(std::size_t ready, std::size_t of)>& done)
{
    readWholeFrames(frameIndices);
    const std::set<std::int64_t> frames(frameIndices.begin(), frameIndices.end());
    std::size_t ready = 0;
    for (const auto frame : frames) {
        wholeFrameText(frame).wait();
        if (done)
            done(++ready, frames.size());
    }
}

int FrameContent::decodes() const
{
    const std::lock_guard guard(mutex_);
    return decodes_;
}

int FrameContent::wholeFrameReads() const
{
    const std::lock_guard guard(mutex_);
    return wholeFrameReads_;
}

int FrameContent::wholeReads() const
{
    const std::lock_guard guard(mutex_);
    return wholeReads_;
}

int FrameContent::textsFromRecording() const
{
    const std::lock_guard guard(mutex_);
    return textsFromRecording_;
}

} // namespace quorva
