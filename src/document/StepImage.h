#pragma once

#include "document/StepRenderCache.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quorva {

class GuideDocument;

// The logic of a step picture wherever the editor shows one: the cached
// picture at once, otherwise a render off the main thread whose result comes
// back to the main thread. The view draws `image()` or, while it is empty, a
// placeholder of `placeholderAspectRatio()`.
class StepImage : public QObject {
    Q_OBJECT

public:
    // Runs a job off the main thread; the default uses the global thread pool.
    using Executor = std::function<void(std::function<void()>)>;

    StepImage(GuideDocument* document, Step step, int number, int maxPixelWidth,
              StepRenderCache& cache = StepRenderCache::shared(), Executor executor = {},
              QObject* parent = nullptr);

    const std::optional<QImage>& image() const { return image_; }
    // (w · rw) / (h · rh): the shape the picture will have.
    double placeholderAspectRatio() const;
    // "Step 3 screenshot"
    QString accessibilityLabel() const;

    ~StepImage() override;

    // Shows another step value; loads again when its picture identity
    // (render hash and number) changed and the picture is wanted.
    void update(Step step, int number);
    // Starts loading; a cache hit sets the picture at once.
    void load();
    // Lets the picture go (it is no longer shown): a render not yet begun
    // never begins, a late one is dropped, and `update` loads nothing until
    // `load` is called again.
    void release();
    bool isWanted() const { return wanted_ != nullptr; }

signals:
    void imageChanged();

private:
    void setImage(std::optional<QImage> image);

    QPointer<GuideDocument> document_;
    Step step_;
    int number_;
    int maxPixelWidth_;
    StepRenderCache& cache_;
    Executor executor_;
    std::optional<QImage> image_;
    std::uint64_t generation_ = 0;
    // Whether the latest load is still wanted; read by its render job.
    std::shared_ptr<std::atomic<bool>> wanted_;
};

} // namespace quorva
