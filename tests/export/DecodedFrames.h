#pragma once

// Every frame of a motion export as a person sees it: a GIF's frames drawn
// one over the other (giflib), a video's decoded by ffmpeg.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>

#include <gif_lib.h>

#include <filesystem>
#include <vector>

namespace quorva::test {

inline std::vector<QImage> gifFrames(const std::filesystem::path& file)
{
    std::vector<QImage> frames;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (!gif)
        return frames;
    if (DGifSlurp(gif) == GIF_OK) {
        QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            GraphicsControlBlock control{};
            control.TransparentColor = -1;
            DGifSavedExtensionToGCB(gif, i, &control);
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            const GifImageDesc& d = image.ImageDesc;
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const int index = image.RasterBits[y * d.Width + x];
                    if (index == control.TransparentColor)
                        continue;
                    const GifColorType c = map->Colors[index];
                    canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
                }
            frames.push_back(canvas.copy());
        }
    }
    DGifCloseFile(gif, &error);
    return frames;
}

// Written as pictures into `scratch`; none when ffmpeg cannot read the file.
inline std::vector<QImage> videoFrames(const std::filesystem::path& file, const std::filesystem::path& scratch)
{
    std::filesystem::create_directories(scratch);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(file.string()), "-vsync", "0",
                            QString::fromStdString((scratch / "%04d.png").string())});
    std::vector<QImage> frames;
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return frames;
    const QString folder = QString::fromStdString(scratch.string());
    for (const QString& name : QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name))
        frames.emplace_back(folder + "/" + name);
    return frames;
}

} // namespace quorva::test
