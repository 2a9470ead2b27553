#pragma once

// A recording folder made from scratch by a test: frames drawn with QPainter
// and saved as JPEG, fingerprints made the way capture makes them, events and
// manifest written with the shared encoder.

#include "GenerationFixtures.h"
#include "model/FrameFingerprint.h"

#include <QPainter>

#include <filesystem>
#include <functional>
#include <vector>

namespace quorva::test {

class RecordingBuilder {
public:
    RecordingBuilder(std::filesystem::path folder, int width, int height)
        : folder_(std::move(folder)), width_(width), height_(height)
    {
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // A frame shown from `time`: the previous picture (or a light page) with
    // whatever `draw` paints on it.
    void frame(double time, const std::function<void(QPainter&)>& draw = {})
    {
        QImage picture = frames_.empty() ? blankPicture(width_, height_, QColor(245, 245, 245)) : frames_.back();
        if (draw) {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::TextAntialiasing);
            draw(painter);
        }
        frames_.push_back(picture);
        times_.push_back(time);
    }

    // Pixels of a rectangle of the unit square.
    QRectF pixels(const NormalizedRect& r) const
    {
        return QRectF(r.x * width_, r.y * height_, r.width * width_, r.height * height_);
    }

    // Text with its top-left corner at a point of the unit square.
    void text(QPainter& painter, double x, double y, const QString& words, int pixelSize = 18) const
    {
        painter.setFont(testFont(pixelSize));
        painter.setPen(Qt::black);
        const QFontMetrics metrics(painter.font());
        painter.drawText(QPointF(x * width_, y * height_ + metrics.ascent()), words);
    }

    // A labelled button: a white box with a border and its title in it.
    void button(QPainter& painter, const NormalizedRect& r, const QString& title) const
    {
        painter.setPen(QColor(120, 120, 120));
        painter.setBrush(Qt::white);
        painter.drawRect(pixels(r));
        text(painter, r.x + 0.01, r.y + 0.012, title);
    }

    void click(double time, const UIElementInfo& on, std::int64_t clickCount = 1)
    {
        const auto centre = on.frame->center();
        events.push_back(press(time, centre.x, centre.y, clickCount, on));
        events.push_back(release(time + 0.05, centre.x, centre.y));
    }

    void type(double time, const std::string& text, const UIElementInfo& into, double gap = 0.1)
    {
        // One event per character (by code point).
        std::size_t i = 0;
        double t = time;
        while (i < text.size()) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            events.push_back(typed(t, text.substr(i, length), into));
            i += length;
            t += gap;
        }
    }

    void write(double duration)
    {
        const int fingerprintHeight = fingerprint::heightFor(width_, height_);
        std::vector<std::uint8_t> prints;
        std::filesystem::create_directories(folder_ / "frames");
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const QImage bgra = frames_[i].convertToFormat(QImage::Format_ARGB32);
            const auto print = fingerprint::make(bgra.constBits(), bgra.width(), bgra.height(),
                                                 static_cast<int>(bgra.bytesPerLine()), fingerprint::kWidth,
                                                 fingerprintHeight);
            prints.insert(prints.end(), print->begin(), print->end());
            const auto file = FrameRecord::fileName(static_cast<std::int64_t>(i));
            frames_[i].save(QString::fromStdString((folder_ / file).string()), "JPG", 95);
        }
        manifest = manifestWith(times_, duration, fingerprint::kWidth, fingerprintHeight);
        manifest.createdAt = parseIsoDate("2026-05-06T07:08:09Z").value();
        manifest.display = DisplayInfo{1, double(width_), double(height_), width_, height_};
        manifest.capabilities.keyboard = keyboard;
        if (audioFile) {
            manifest.audioFile = audioFile;
            manifest.audioStartOffset = audioStartOffset;
            writeText(folder_ / *audioFile, "not really audio");
        }
        writeManifest(folder_, manifest);
        writeEvents(folder_, events);
        writeFingerprints(folder_, prints);
    }

    const QImage& picture(std::size_t index) const { return frames_.at(index); }

    std::vector<TimelineEvent> events;
    bool keyboard = true;
    std::optional<std::string> audioFile;
    double audioStartOffset = 0;
    RecordingManifest manifest; // as written

private:
    std::filesystem::path folder_;
    int width_;
    int height_;
    std::vector<QImage> frames_;
    std::vector<double> times_;
};

} // namespace quorva::test
