#pragma once

// Thumbnails of recorded pictures, decoded to at most 240 pixels on the
// longer side on a worker thread; the result comes back to the interface
// thread by a queued call. The loader keeps the decoded pictures of the
// files asked for, so rows scrolled back into view draw at once.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QPainter;
class QRectF;
class QThreadPool;

namespace quorva {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kLargestSide = 240;

    // `pool`: where decoding runs (none: a pool of its own with two threads).
    explicit ThumbnailLoader(QThreadPool* pool = nullptr, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // The picture when decoded; else starts its decoding (once) and gives a
    // null image. An unreadable file stays null.
    QImage thumbnail(const QString& file);
    bool isSettled(const QString& file) const { return done_.contains(file); }
    // Waits for every started decode (tests and the benchmark).
    void waitForDone();

signals:
    // On the interface thread, after a decode finished.
    void loaded(const QString& file);

private:
    QThreadPool* pool_;
    std::unique_ptr<QThreadPool> ownPool_;
    QHash<QString, QImage> images_;
    QSet<QString> pending_;
    QSet<QString> done_;
    // Raised when the loader goes: what is queued never starts.
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

// Draws a thumbnail into a rounded frame: the picture filling it (cropped
// evenly) or the placeholder, and a one-point border.
void paintThumbnail(QPainter& p, const QRectF& frame, const QImage& image, double radius);

} // namespace quorva
