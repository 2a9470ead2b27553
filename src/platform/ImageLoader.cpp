#include "platform/ImageLoader.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>

namespace quorva {

namespace {

QString qtPath(const std::filesystem::path& file)
{
    return QString::fromStdString(file.string());
}

// The reader's own allocation guard, in MiB, sized from our pixel cap
// (4 bytes a pixel) so the two limits agree.
int allocationLimitMiB(std::int64_t maxPixels)
{
    const std::int64_t mib = (maxPixels * 4) / (1024 * 1024) + 1;
    return static_cast<int>(std::min<std::int64_t>(mib, 1 << 20));
}

} // namespace

std::optional<QImage> loadImage(const std::filesystem::path& file, std::int64_t maxPixels)
{
    QImageReader reader(qtPath(file));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMiB(maxPixels));
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (static_cast<std::int64_t>(image.width()) * image.height() > maxPixels)
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> loadThumbnail(const std::filesystem::path& file, int maxSide)
{
    if (maxSide <= 0)
        return std::nullopt;
    QImageReader reader(qtPath(file));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMiB(kMaxImagePixels));
    if (!reader.canRead())
        return std::nullopt;
    QSize size = reader.size();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > kMaxImagePixels)
        return std::nullopt;
    // The stored size is before orientation; a quarter turn swaps the sides,
    // which does not change the longer side we limit.
    if (size.isValid()) {
        const int longer = std::max(size.width(), size.height());
        if (longer > maxSide) {
            const double k = static_cast<double>(maxSide) / longer;
            const QSize target(std::max(1, static_cast<int>(std::lround(size.width() * k))),
                               std::max(1, static_cast<int>(std::lround(size.height() * k))));
            reader.setScaledSize(target);
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Formats that cannot scale while decoding (or that hid their size) are
    // scaled here.
    const int longer = std::max(image.width(), image.height());
    if (longer > maxSide)
        image = image.scaled(QSize(maxSide, maxSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QSize> readImageSize(const std::filesystem::path& file)
{
    QImageReader reader(qtPath(file));
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // The header states the stored size; a quarter turn shows it the other
    // way round, as loadImage and loadThumbnail give it.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace quorva
