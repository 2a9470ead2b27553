#include "document/StepRenderCache.h"

#include "document/ScreenshotRenderer.h"
#include "platform/ImageLoader.h"

namespace quorva {

PictureCache::PictureCache(std::int64_t costLimit, std::size_t countLimit)
    : costLimit_(costLimit), countLimit_(countLimit)
{
}

std::int64_t PictureCache::cost(const QImage& image)
{
    return static_cast<std::int64_t>(image.bytesPerLine()) * image.height();
}

std::optional<QImage> PictureCache::object(const std::string& key)
{
    const std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end())
        return std::nullopt;
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->image;
}

void PictureCache::insert(const std::string& key, const QImage& image)
{
    const std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) {
        totalCost_ -= it->second->cost;
        entries_.erase(it->second);
        index_.erase(it);
    }
    const std::int64_t c = cost(image);
    if (c > costLimit_)
        return;
    entries_.push_front(Entry{key, image, c});
    index_[key] = entries_.begin();
    totalCost_ += c;
    evict();
}

void PictureCache::evict()
{
    while (!entries_.empty() && (totalCost_ > costLimit_ || (countLimit_ > 0 && entries_.size() > countLimit_))) {
        totalCost_ -= entries_.back().cost;
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
}

void PictureCache::removeAllObjects()
{
    const std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    totalCost_ = 0;
}

std::size_t PictureCache::count() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

std::int64_t PictureCache::totalCost() const
{
    const std::lock_guard lock(mutex_);
    return totalCost_;
}

StepRenderCache& StepRenderCache::shared()
{
    static StepRenderCache cache;
    return cache;
}

StepRenderCache::StepRenderCache() : renders(167'772'160), sources(104'857'600, 3) {}

void StepRenderCache::removeAllObjects()
{
    renders.removeAllObjects();
    sources.removeAllObjects();
}

std::string StepRenderCache::renderKey(const Step& step, int number, int maxPixelWidth)
{
    return step.id.toString() + "-" + std::to_string(step.renderHash()) + "-" + std::to_string(number) + "-" +
           std::to_string(maxPixelWidth);
}

std::optional<QImage> renderStepPicture(const Step& step, int number, int maxPixelWidth,
                                        const std::filesystem::path& file, StepRenderCache& cache)
{
    const std::string sourceKey = file.string();
    std::optional<QImage> source = cache.sources.object(sourceKey);
    if (!source) {
        source = loadImage(file);
        if (!source)
            return std::nullopt;
        cache.sources.insert(sourceKey, *source);
    }
    return ScreenshotRenderer::render(step, number, *source, RenderStyle::standard(), maxPixelWidth, false);
}

} // namespace quorva
