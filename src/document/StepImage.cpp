#include "document/StepImage.h"
#include "model/WorkPool.h"

#include "document/GuideDocument.h"
#include "document/RenderFonts.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace quorva {

StepImage::StepImage(GuideDocument* document, Step step, int number, int maxPixelWidth, StepRenderCache& cache,
                     Executor executor, QObject* parent)
    : QObject(parent), document_(document), step_(std::move(step)), number_(number), maxPixelWidth_(maxPixelWidth),
      cache_(cache), executor_(std::move(executor))
{
    // Fonts are registered on the main thread before any render job uses them.
    renderfonts::ensureLoaded();
    if (!executor_)
        executor_ = [](std::function<void()> job) { runOnWorkPool(std::move(job)); };
}

double StepImage::placeholderAspectRatio() const
{
    QSizeF size(1, 1);
    if (document_)
        size = document_->imagePixelSize(step_);
    const double w = std::max(1.0, size.width());
    const double h = std::max(1.0, size.height());
    double rw = 1, rh = 1;
    if (const auto visible = step_.visibleRect(); visible && visible->width > 0 && visible->height > 0) {
        rw = visible->width;
        rh = visible->height;
    }
    return (w * rw) / (h * rh);
}

QString StepImage::accessibilityLabel() const
{
    return QStringLiteral("Step %1 screenshot").arg(number_);
}

StepImage::~StepImage()
{
    if (wanted_)
        wanted_->store(false);
}

void StepImage::update(Step step, int number)
{
    const bool identityChanged = step.renderHash() != step_.renderHash() || number != number_;
    step_ = std::move(step);
    number_ = number;
    if (identityChanged && wanted_)
        load();
}

void StepImage::release()
{
    ++generation_;
    if (wanted_)
        wanted_->store(false);
    wanted_.reset();
    setImage(std::nullopt);
}

void StepImage::load()
{
    ++generation_;
    if (wanted_)
        wanted_->store(false);
    wanted_ = std::make_shared<std::atomic<bool>>(true);
    if (!document_)
        return;
    const std::optional<std::filesystem::path> file = document_->imageURL(step_);
    if (!file)
        return; // the placeholder stays
    const std::string key = StepRenderCache::renderKey(step_, number_, maxPixelWidth_);
    if (const auto cached = cache_.renders.object(key)) {
        setImage(cached);
        return;
    }
    QPointer<StepImage> self(this);
    const std::uint64_t generation = generation_;
    StepRenderCache* cache = &cache_;
    auto wanted = wanted_;
    executor_([self, generation, cache, key, wanted, step = step_, number = number_, width = maxPixelWidth_,
               path = *file] {
        if (!wanted->load())
            return; // let go, or shown anew, before its turn came
        std::optional<QImage> result = renderStepPicture(step, number, width, path, *cache);
        // A finished render is kept even when nobody waits for it any more.
        if (result)
            cache->renders.insert(key, *result);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, result = std::move(result)] {
                if (self && self->generation_ == generation)
                    self->setImage(result);
            },
            Qt::QueuedConnection);
    });
}

void StepImage::setImage(std::optional<QImage> image)
{
    const bool changed = image.has_value() != image_.has_value() || (image && image->cacheKey() != image_->cacheKey());
    image_ = std::move(image);
    if (changed)
        emit imageChanged();
}

} // namespace quorva
