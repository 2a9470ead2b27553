#include "platform/ThumbnailDecoding.h"

#include "platform/ImageLoader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace quorva {

void decodeThumbnail(QThreadPool& pool, QObject* receiver, ThumbnailRequest request,
                     std::function<void(QImage)> done)
{
    const auto wanted = [cancelled = request.cancelled] { return !cancelled || !cancelled->load(); };
    QPointer<QObject> self(receiver);
    pool.start([self, wanted, request = std::move(request), done = std::move(done)]() mutable {
        if (!wanted())
            return;
        if (request.started)
            request.started();
        auto image = loadThumbnail(request.file, request.maxSide);
        if (!wanted())
            return;
        // The receiver is looked at on the interface thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, wanted, done = std::move(done), picture = image.value_or(QImage())]() mutable {
                if (self && wanted())
                    done(std::move(picture));
            },
            Qt::QueuedConnection);
    });
}

} // namespace quorva
