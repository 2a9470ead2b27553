#include "generation/ScreenTextReader.h"

#include "generation/FramePicture.h"

#include <algorithm>
#include <cstdlib>

namespace quorva {

namespace fs = std::filesystem;

namespace {

// Frames read before that a frame is compared with, at most (their texts stay).
constexpr std::size_t kMostSeen = 1024;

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

ScreenTextReader::ScreenTextReader(fs::path folder, int fingerprintWidth, int fingerprintHeight,
                                   std::size_t picturesKept)
    : folder_(std::move(folder))
    , fingerprintWidth_(std::max(0, fingerprintWidth))
    , fingerprintHeight_(std::max(0, fingerprintHeight))
    , fingerprintLength_(static_cast<std::size_t>(fingerprintWidth_) * static_cast<std::size_t>(fingerprintHeight_))
    , picturesKept_(std::max<std::size_t>(1, picturesKept))
{
}

// A picture read before, kept or decoded again; nothing when its file no
// longer shows it.
std::shared_ptr<const QImage> ScreenTextReader::pictureOf(const Seen& earlier)
{
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it)
        if (it->first == earlier.key) {
            pictures_.splice(pictures_.begin(), pictures_, it);
            return pictures_.front().second;
        }
    const auto bytes = readFileBytes(earlier.file);
    if (!bytes || contentKey(*bytes) != earlier.key)
        return nullptr;
    auto decoded = decodeGreyPicture(*bytes);
    return decoded ? std::make_shared<const QImage>(std::move(*decoded)) : nullptr;
}

void ScreenTextReader::keepPicture(const std::string& key, std::shared_ptr<const QImage> picture)
{
    pictures_.emplace_front(key, std::move(picture));
    while (pictures_.size() > picturesKept_)
        pictures_.pop_back();
}

// Earlier reads whose fingerprints show a region of the frame alike (at most
// two, the most alike first), other than `primary`.
std::vector<FrameTextSource> ScreenTextReader::othersAlike(const std::vector<std::uint8_t>& fingerprint,
                                                           const QSize& size, const QRect& region,
                                                           const std::string& primary)
{
    std::vector<std::pair<std::int64_t, const Seen*>> ranked;
    if (fingerprint.size() == fingerprintLength_)
        for (const Seen& s : seen_) {
            if (s.key == primary || s.fingerprint.size() != fingerprintLength_)
                continue;
            const auto d = fingerprintDistance(s.fingerprint.data(), fingerprint.data(), fingerprintWidth_,
                                               fingerprintHeight_, size, region);
            if (d.mostlyAlike())
                ranked.emplace_back(d.changed * (1 << 20) + d.sum, &s);
        }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FrameTextSource> out;
    for (const auto& [distance, s] : ranked) {
        if (out.size() >= 2)
            break;
        if (auto picture = pictureOf(*s))
            out.push_back({std::move(picture), s->text});
    }
    return out;
}

std::optional<ScreenTextReader::Read> ScreenTextReader::read(const FrameRecord& frame,
                                                             const std::vector<std::uint8_t>& fingerprint,
                                                             TextRecognizer& recognizer,
                                                             const std::atomic<bool>* cancel)
{
    const auto path = frame.resolvedIn(folder_);
    const auto bytes = path ? readFileBytes(*path) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    const std::string key = contentKey(*bytes);
    for (const Seen& s : seen_)
        if (s.key == key)
            return Read{s.text, true, s.frame, {}};
    // The frames read before that may make the cheapest reference: the two
    // that look most like this one by their fingerprints, and the last one
    // read (content that scrolled looks unlike by fingerprints, yet moves
    // along).
    std::vector<const Seen*> candidates;
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, const Seen*>> ranked;
    for (const Seen& s : seen_)
        if (s.fingerprint.size() == fingerprintLength_ && fingerprint.size() == fingerprintLength_)
            ranked.emplace_back(fingerprintDistance(s.fingerprint.data(), fingerprint.data(), fingerprintLength_), &s);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : x.second->frame > y.second->frame;
    });
    if (!seen_.empty())
        candidates.push_back(&seen_.back());
    for (std::size_t i = 0; i < ranked.size() && candidates.size() < 3; ++i)
        if (std::find(candidates.begin(), candidates.end(), ranked[i].second) == candidates.end())
            candidates.push_back(ranked[i].second);
    auto decoded = decodeGreyPicture(*bytes);
    if (!decoded)
        return std::nullopt;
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
            return othersAlike(fingerprint, picture->size(), region, candidate->key);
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
            return othersAlike(fingerprint, picture->size(), region, chosen->key);
        };
        text = readChangedText(*picture, recognizer, FrameTextReference{*reference, *chosen->text}, *change, &cost,
                               cancel, others);
    } else {
        text = readFrameText(*picture, recognizer, cancel);
        cost = FrameReadCost{1, 0, std::int64_t(picture->width()) * picture->height(), true, false};
    }
    if (!text)
        return std::nullopt;
    keepPicture(key, picture);
    auto shared = std::make_shared<const FrameText>(std::move(*text));
    seen_.push_back(Seen{key, frame.index, *path, fingerprint, shared});
    if (seen_.size() > kMostSeen)
        seen_.erase(seen_.begin()); // the oldest are the least likely to look alike
    return Read{std::move(shared), false, -1, cost};
}

} // namespace quorva
