#pragma once

#include "model/Step.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quorva {

// A thread-safe memory cache of pictures bounded by total cost (bytes) and,
// optionally, by entry count; the least recently used entry goes first.
class PictureCache {
public:
    PictureCache(std::int64_t costLimit, std::size_t countLimit = 0);

    std::optional<QImage> object(const std::string& key);
    void insert(const std::string& key, const QImage& image);
    void removeAllObjects();
    std::size_t count() const;
    std::int64_t totalCost() const;

    // Bytes per row × height.
    static std::int64_t cost(const QImage& image);

private:
    struct Entry {
        std::string key;
        QImage image;
        std::int64_t cost = 0;
    };
    void evict();

    const std::int64_t costLimit_;
    const std::size_t countLimit_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::int64_t totalCost_ = 0;
};

// The application-wide caches of rendered step pictures (160 MiB) and of
// decoded source pictures (100 MiB, at most 3).
class StepRenderCache {
public:
    static StepRenderCache& shared();
    StepRenderCache();

    PictureCache renders;
    PictureCache sources;

    // Empties both caches.
    void removeAllObjects();

    // Step id (upper-case UUID) "-" render hash "-" number "-" maximum width.
    static std::string renderKey(const Step& step, int number, int maxPixelWidth);
};

// The render job of a step picture: the source from `cache.sources` or read
// from `file`, rendered with the standard style at `maxPixelWidth` (not at
// full resolution, no backdrop). Nothing when the file cannot be read. Runs
// on any thread.
std::optional<QImage> renderStepPicture(const Step& step, int number, int maxPixelWidth,
                                        const std::filesystem::path& file, StepRenderCache& cache);

} // namespace quorva
