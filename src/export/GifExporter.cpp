#include "export/GifExporter.h"

#include "document/RenderFonts.h"
#include "document/RenderGeometry.h"
#include "export/GifWriter.h"
#include "export/VideoFrameRenderer.h"
#include "generation/RecordingData.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorva {

GIFExportOptions::Style GIFExportOptions::styleFromSetting(const std::string& text)
{
    return text == "Recording" ? Style::recording : Style::steps;
}

GIFExportError GIFExportError::nothingToShow()
{
    return {Kind::nothingToShow, "This guide has no screenshots to put in a GIF."};
}

GIFExportError GIFExportError::failed()
{
    return {Kind::failed, "The GIF couldn't be written."};
}

GIFExportError GIFExportError::unreadable()
{
    return {Kind::failed, "The GIF couldn't be written: none of the recording's screen pictures could be read."};
}

GIFExportError GIFExportError::cancelled()
{
    return {Kind::cancelled, "The export was cancelled."};
}

namespace GIFExporter {

namespace {

void report(const ExportProgress& progress, double fraction)
{
    if (progress)
        progress(fraction);
}

void checkCancel(const std::atomic<bool>* cancel)
{
    if (cancel && cancel->load())
        throw GIFExportError::cancelled();
}

std::uint64_t hashBytes(const QImage& image)
{
    // FNV-1a over 64-bit words, seeded.
    std::uint64_t h = 0xcbf29ce484222325ull ^ 0x51ed27u;
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    const uchar* data = image.constBits();
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        h = (h ^ word) * 0x100000001b3ull;
    }
    for (; i < bytes; ++i)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

QFont interfaceFont(double pixelSize, bool bold)
{
    return renderfonts::font(pixelSize, bold ? renderfonts::Weight::bold : renderfonts::Weight::regular);
}

// Draws one line with its baseline at midY + (ascent - descent)/2, starting
// at x, ending at x (alignRight) or centred on x, shortened with "…" to room.
void drawLine(QPainter& painter, const QString& text, const QFont& font, QColor color, double x, double midY,
              double room, bool alignRight = false, bool centred = false)
{
    const QFontMetricsF metrics = renderfonts::metrics(font);
    const QString shown = renderfonts::elided(text, font, std::max(1.0, room));
    const double width = renderfonts::textWidth(shown, font);
    double left = x;
    if (alignRight)
        left = x - width;
    else if (centred)
        left = x - width / 2;
    const double baseline = midY + (metrics.ascent() - metrics.descent()) / 2;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(left, baseline), shown);
}

} // namespace

QImage composeStepFrame(const QImage& picture, int number, const std::string& title, int stepCount, int W,
                        double s, int H, int B)
{
    QImage frame(W, H + B, QImage::Format_RGB32);
    if (frame.isNull())
        return {};
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double f = std::min(double(H) / std::max(1, picture.height()), double(W) / std::max(1, picture.width()));
    const double w = picture.width() * f, h = picture.height() * f;
    painter.drawImage(QRectF((W - w) / 2, (H - h) / 2, w, h), picture);

    painter.fillRect(QRectF(0, H, W, B), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    const double mid = H + B / 2.0;
    const double d = 26 * s;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(78, 172, 232));
    painter.drawEllipse(QRectF(16 * s, mid - d / 2, d, d));

    drawLine(painter, QString::number(number), interfaceFont(13 * s, true), Qt::white, 16 * s + d / 2, mid, d,
             false, true);
    const QString counter = QString::number(number) + "/" + QString::number(stepCount);
    const QFont counterFont = interfaceFont(12.5 * s, false);
    const double counterWidth = renderfonts::textWidth(counter, counterFont);
    const QColor grey = QColor::fromRgbF(0.65f, 0.65f, 0.65f);
    drawLine(painter, counter, counterFont, grey, W - 16 * s, mid, counterWidth + 1, true);
    const double titleX = 54 * s;
    const double room = std::max(10.0, (W - 16 * s - counterWidth) - 16 * s - titleX);
    drawLine(painter, QString::fromStdString(title), interfaceFont(15 * s, true), Qt::white, titleX, mid, room);
    painter.end();
    return frame;
}

std::vector<std::pair<std::int64_t, std::int64_t>> frameRuns(const std::vector<std::uint64_t>& hashes)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (i > 0 && hashes[i] == hashes[i - 1])
            ++runs.back().second;
        else
            runs.push_back({std::int64_t(i), 1});
    }
    return runs;
}

void exportSteps(const std::vector<Picture>& pictures, int stepCount, const std::filesystem::path& file,
                 const GIFExportOptions& options, const ExportProgress& progress, const std::atomic<bool>* cancel)
{
    if (pictures.empty())
        throw GIFExportError::nothingToShow();
    renderfonts::ensureLoaded();
    const int W = options.stepsWidth;
    const double s = W / 800.0;
    const int B = int(ScreenshotRenderer::roundHalfAway(46 * s));
    int tallest = 1;
    for (const Picture& p : pictures)
        tallest = std::max(tallest, int(ScreenshotRenderer::roundHalfAway(double(p.image.height()) * W /
                                                                          std::max(1, p.image.width()))));
    const int H = std::min(W, std::max(1, tallest));
    try {
        GifWriter writer(file, W, H + B);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            checkCancel(cancel);
            const Picture& p = pictures[i];
            const QImage frame = composeStepFrame(p.image, p.number, p.title, stepCount, W, s, H, B);
            if (frame.isNull())
                throw GIFExportError::failed();
            writer.add(frame, options.secondsPerStep);
            report(progress, double(i + 1) / double(pictures.size()) * 0.9);
        }
        checkCancel(cancel);
        writer.finish();
    } catch (const GifWriteError&) {
        throw GIFExportError::failed();
    }
    report(progress, 1.0);
}

void exportRecording(const Guide& guide, const RecordingData& recording, const std::filesystem::path& file,
                     const GIFExportOptions& options, const ExportProgress& progress,
                     const std::atomic<bool>* cancel)
{
    VideoExportOptions videoOptions;
    videoOptions.size = VideoExportOptions::Size::standard;
    videoOptions.framesPerSecond = options.framesPerSecond;
    videoOptions.includeHighlights = options.includeHighlights;
    videoOptions.maxWidth = options.recordingWidth;
    const VideoPlan plan = VideoExporter::makePlan(guide, recording, videoOptions);
    renderfonts::ensureLoaded();

    QImage canvas(plan.width, plan.height, QImage::Format_RGB32);
    if (canvas.isNull())
        throw GIFExportError::failed();

    std::vector<std::uint64_t> hashes;
    hashes.reserve(std::size_t(plan.frameCount));
    {
        VideoFrameRenderer renderer(plan);
        for (std::int64_t n = 0; n < plan.frameCount; ++n) {
            checkCancel(cancel);
            QPainter painter(&canvas);
            renderer.draw(painter, double(n) / plan.fps + plan.start);
            painter.end();
            hashes.push_back(hashBytes(canvas));
            if (n % 20 == 0)
                report(progress, double(n) / double(plan.frameCount) * 0.45);
        }
        // Not one readable picture: a black GIF is no walkthrough.
        if (!renderer.hasPicture())
            throw GIFExportError::unreadable();
    }
    const auto runs = frameRuns(hashes);
    try {
        GifWriter writer(file, plan.width, plan.height);
        VideoFrameRenderer renderer(plan);
        for (std::size_t j = 0; j < runs.size(); ++j) {
            checkCancel(cancel);
            QPainter painter(&canvas);
            renderer.draw(painter, double(runs[j].first) / plan.fps + plan.start);
            painter.end();
            writer.add(canvas, double(runs[j].second) / plan.fps);
            if (j % 10 == 0)
                report(progress, double(j) / double(runs.size()) * 0.5 + 0.45);
        }
        checkCancel(cancel);
        writer.finish();
    } catch (const GifWriteError&) {
        throw GIFExportError::failed();
    }
    report(progress, 1.0);
}

} // namespace GIFExporter

} // namespace quorva
