#pragma once

// A recording folder the step panes can open, scan and load as a recording:
// frames (one showing an e-mail address), fingerprints and a guide.

#include "document/DocumentFixture.h"

#include <QFont>
#include <QPainter>

#include <fstream>

namespace quorva::test {

inline QImage emailFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(60, 80), "Email:");
    painter.drawText(QPointF(200, 80), "ann.lee@example.com");
    painter.drawText(QPointF(60, 160), "Welcome back to the project board");
    return image;
}

// Frames 0..n-1, frame `emailAt` shows the address, the rest are plain.
inline void makeLoadable(RecordingFolder& folder, std::optional<int> emailAt)
{
    folder.manifest.fingerprintWidth = 4;
    folder.manifest.fingerprintHeight = 4;
    const auto frames = folder.manifest.frames.size();
    std::ofstream(folder.dir / "fingerprints.bin", std::ios::binary) << std::string(16 * frames, '\x40');
    const int w = int(folder.manifest.display.pixelWidth);
    const int h = int(folder.manifest.display.pixelHeight);
    for (std::size_t i = 0; i < frames; ++i) {
        QImage picture = emailAt && int(i) == *emailAt ? emailFrame(w, h) : uniformPicture(w, h, qRgb(240, 240, 240));
        writePicture(folder.dir / folder.manifest.frames[i].file, picture);
    }
}

} // namespace quorva::test
