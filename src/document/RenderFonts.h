#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace quorva {

// The fonts every rendered picture and page uses. Inter is loaded from the
// system's font folder into the application's font database (never through
// fontconfig's defaults) so the same guide draws the same pixels everywhere;
// DejaVu Sans covers characters Inter lacks.
//
// Sizes are in output pixels. All our pictures carry 72 dots per inch, so a
// font's point size equals its pixel size on them (and on 72-dpi PDF pages).
namespace renderfonts {

enum class Weight { regular, semibold, bold };

// Loads the pinned font files once; needs a QGuiApplication. Safe to call
// from any thread and often. Gives false when Inter could not be loaded
// (the fallback family is used then).
bool ensureLoaded();

// The interface font ("system font") of the given pixel size.
QFont font(double pixelSize, Weight weight = Weight::regular);

// The font measured as drawn on our 72-dpi pictures.
QFontMetricsF metrics(const QFont& font);

// The typographic width of one line of text.
double textWidth(const QString& text, const QFont& font);

// The text shortened at the end with "…" to fit `maxWidth`; unchanged when it fits.
QString elided(const QString& text, const QFont& font, double maxWidth);

// Draws one line centred in `box` (x = midX − width/2, baseline at
// midY + (ascent − descent)/2), shortened with "…" to `maxWidth`.
void drawCenteredLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
                      const QRectF& box, double maxWidth);

// A picture of the given size in our render format and resolution.
QImage makeCanvas(int width, int height);

// 72 dots per inch, in dots per metre as QImage keeps it.
inline constexpr int kDotsPerMeter = 2835;

} // namespace renderfonts
} // namespace quorva
