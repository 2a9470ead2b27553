#pragma once

// Small builders for the generation tests: events, elements, actions,
// fingerprint stores and pictures with real text.

#include "generation/FingerprintStore.h"
#include "generation/FrameTimeline.h"
#include "generation/UserAction.h"
#include "model/TimelineEvent.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorva::test {

inline void ensureGuiApplication()
{
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_generation_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// A font that renders the same on every machine of the project.
inline QFont testFont(int pixelSize, bool bold = false)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

inline QImage blankPicture(int width, int height, QColor colour = Qt::white)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// Draws text with its top-left corner at (x, y) in pixels.
inline void drawText(QImage& picture, int x, int y, const QString& text, int pixelSize = 16,
                     QColor colour = Qt::black)
{
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(testFont(pixelSize));
    painter.setPen(colour);
    const QFontMetrics metrics(painter.font());
    painter.drawText(x, y + metrics.ascent(), text);
}

inline UIElementInfo element(std::optional<std::string> role, std::optional<std::string> title = std::nullopt)
{
    UIElementInfo e;
    e.role = std::move(role);
    e.title = std::move(title);
    return e;
}

inline TimelineEvent pointerEvent(TimelineEvent::Kind kind, double time, double x, double y)
{
    TimelineEvent e;
    e.kind = kind;
    e.time = time;
    e.location = {x, y};
    return e;
}

inline TimelineEvent press(double time, double x, double y, std::int64_t clickCount = 1,
                           std::optional<UIElementInfo> on = std::nullopt)
{
    TimelineEvent e = pointerEvent(TimelineEvent::Kind::down, time, x, y);
    e.button = MouseButton::left;
    e.clickCount = clickCount;
    e.element = std::move(on);
    return e;
}

inline TimelineEvent release(double time, double x, double y)
{
    TimelineEvent e = pointerEvent(TimelineEvent::Kind::up, time, x, y);
    e.button = MouseButton::left;
    return e;
}

inline TimelineEvent scrollTick(double time, double dy, double x = 0.5, double y = 0.5)
{
    TimelineEvent e = pointerEvent(TimelineEvent::Kind::scroll, time, x, y);
    e.scrollDX = 0;
    e.scrollDY = dy;
    return e;
}

inline TimelineEvent keyEvent(double time, KeyInfo::Kind kind, std::string text, bool isRepeat = false,
                              std::optional<UIElementInfo> on = std::nullopt)
{
    TimelineEvent e = pointerEvent(TimelineEvent::Kind::key, time, 0.5, 0.5);
    e.key = KeyInfo{kind, std::move(text), 0, isRepeat};
    e.element = std::move(on);
    return e;
}

inline TimelineEvent typed(double time, std::string text, std::optional<UIElementInfo> on = std::nullopt)
{
    return keyEvent(time, KeyInfo::Kind::text, std::move(text), false, std::move(on));
}

inline TimelineEvent special(double time, std::string name, bool isRepeat = false)
{
    return keyEvent(time, KeyInfo::Kind::special, std::move(name), isRepeat);
}

inline UserAction action(UserAction::Kind kind, double start, double end = -1,
                         std::optional<UIElementInfo> on = std::nullopt, std::optional<std::string> text = std::nullopt)
{
    UserAction a;
    a.kind = kind;
    a.start = start;
    a.end = end < 0 ? start : end;
    a.element = std::move(on);
    a.text = std::move(text);
    return a;
}

// A fingerprint store of `frames` frames of width x height, all grey `fill`.
inline FingerprintStore uniformStore(std::int64_t width, std::int64_t height, std::int64_t frames,
                                     std::uint8_t fill = 100)
{
    FingerprintStore store;
    store.width = width;
    store.height = height;
    store.bytes.assign(static_cast<std::size_t>(width * height * frames), fill);
    return store;
}

// Sets `count` pixels of a frame, row after row from (column, row), to `value`.
inline void paintPixels(FingerprintStore& store, std::int64_t frame, std::int64_t count, std::uint8_t value,
                        std::int64_t startColumn = 0, std::int64_t startRow = 0)
{
    const std::int64_t base = frame * store.width * store.height;
    std::int64_t painted = 0;
    for (std::int64_t row = startRow; row < store.height && painted < count; ++row)
        for (std::int64_t col = (row == startRow ? startColumn : 0); col < store.width && painted < count; ++col) {
            store.bytes[static_cast<std::size_t>(base + row * store.width + col)] = value;
            ++painted;
        }
}

// Paints a rectangle of a frame (columns and rows, end excluded).
inline void paintRect(FingerprintStore& store, std::int64_t frame, std::int64_t col0, std::int64_t row0,
                      std::int64_t col1, std::int64_t row1, std::uint8_t value)
{
    const std::int64_t base = frame * store.width * store.height;
    for (std::int64_t row = row0; row < row1; ++row)
        for (std::int64_t col = col0; col < col1; ++col)
            store.bytes[static_cast<std::size_t>(base + row * store.width + col)] = value;
}

inline FrameTimeline timeline(std::vector<double> times, double duration)
{
    return FrameTimeline{std::move(times), duration};
}

} // namespace quorva::test

#include "model/RecordingManifest.h"
#include "model/SharedJsonCoders.h"
#include "support/TempDir.h"

#include <filesystem>

namespace quorva::test {

// A manifest of `frameTimes.size()` frames ("frames/%06d.jpg") with the given fingerprint size.
inline RecordingManifest manifestWith(std::vector<double> frameTimes, double duration, std::int64_t width = 4,
                                      std::int64_t height = 4)
{
    RecordingManifest manifest;
    manifest.id = Uuid::random();
    manifest.duration = duration;
    manifest.display = DisplayInfo{1, 200, 100, 400, 200};
    manifest.fingerprintWidth = width;
    manifest.fingerprintHeight = height;
    for (std::size_t i = 0; i < frameTimes.size(); ++i)
        manifest.frames.push_back(
            FrameRecord{static_cast<std::int64_t>(i), frameTimes[i], FrameRecord::fileName(static_cast<std::int64_t>(i))});
    manifest.capabilities = CaptureCapabilities{true, true, false};
    return manifest;
}

inline void writeManifest(const std::filesystem::path& folder, const RecordingManifest& manifest)
{
    std::filesystem::create_directories(folder);
    sharedJSONEncoder().write(manifest, folder / "manifest.json");
}

inline void writeEvents(const std::filesystem::path& folder, const std::vector<TimelineEvent>& events)
{
    sharedJSONEncoder().write(events, folder / "events.json");
}

inline void writeFingerprints(const std::filesystem::path& folder, const std::vector<std::uint8_t>& bytes)
{
    writeText(folder / "fingerprints.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace quorva::test
