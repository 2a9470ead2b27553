#pragma once

// The one way windows decode thumbnails of recorded pictures: on a worker of
// a thread pool, never on the interface thread, with the result handed back
// to the interface thread by a queued call.

#include <QImage>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

class QObject;
class QThreadPool;

namespace quorva {

struct ThumbnailRequest {
    std::filesystem::path file;
    int maxSide = 240; // the longer side at most, as loadThumbnail gives it
    // Raised by the asker when it no longer wants the picture: a decode not
    // yet started never starts, one running is thrown away when it ends.
    std::shared_ptr<std::atomic<bool>> cancelled;
    // Runs on the worker just before decoding starts (counts, checks).
    std::function<void()> started;
};

// Decodes `request.file` on `pool` and calls `done` on the interface thread
// with the picture, or a null image when the file is missing, damaged or not
// a picture. `done` is dropped when `receiver` (an object of the interface
// thread) is gone by then or the request was cancelled.
void decodeThumbnail(QThreadPool& pool, QObject* receiver, ThumbnailRequest request,
                     std::function<void(QImage)> done);

} // namespace quorva
