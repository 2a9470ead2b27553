#include "generation/FramePicture.h"

#include <QImageReader>
#include <QString>

namespace quorva {

std::optional<QImage> loadPicture(const std::filesystem::path& file)
{
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

std::optional<QImage> loadFramePicture(const RecordingData& recording, std::int64_t frameIndex)
{
    const auto path = recording.framePath(frameIndex);
    if (!path)
        return std::nullopt;
    return loadPicture(*path);
}

} // namespace quorva
