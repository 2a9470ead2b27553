#include "document/RenderFonts.h"

#include "model/Logger.h"

#include <QFontDatabase>
#include <QPainter>

#include <mutex>

namespace quorva::renderfonts {

namespace {

const char* const kFontFiles[] = {
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
    "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

bool gInterLoaded = false;

const QImage& measuringDevice()
{
    // Only its resolution is read; reading it from several threads is safe.
    static const QImage device = makeCanvas(1, 1);
    return device;
}

} // namespace

bool ensureLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const Logger log("Rendering");
        for (const char* file : kFontFiles) {
            const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
            if (id < 0) {
                log.error("Couldn't load the font {}", file);
                continue;
            }
            if (QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Inter")))
                gInterLoaded = true;
        }
    });
    return gInterLoaded;
}

QFont font(double pixelSize, Weight weight)
{
    ensureLoaded();
    QFont f;
    f.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif, QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPointSizeF(pixelSize > 0.01 ? pixelSize : 0.01);
    f.setWeight(weight == Weight::bold ? QFont::Bold : weight == Weight::semibold ? QFont::DemiBold : QFont::Normal);
    f.setKerning(true);
    return f;
}

QFontMetricsF metrics(const QFont& f)
{
    return QFontMetricsF(f, &measuringDevice());
}

double textWidth(const QString& text, const QFont& f)
{
    return metrics(f).horizontalAdvance(text);
}

QString elided(const QString& text, const QFont& f, double maxWidth)
{
    const QFontMetricsF fm = metrics(f);
    if (fm.horizontalAdvance(text) <= maxWidth)
        return text;
    return fm.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth));
}

void drawCenteredLine(QPainter& painter, const QString& text, const QFont& f, const QColor& color,
                      const QRectF& box, double maxWidth)
{
    const QFontMetricsF fm = metrics(f);
    const QString shown = elided(text, f, maxWidth);
    const double width = fm.horizontalAdvance(shown);
    const QPointF baseline(box.center().x() - width / 2, box.center().y() + (fm.ascent() - fm.descent()) / 2);
    painter.save();
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(baseline, shown);
    painter.restore();
}

QImage makeCanvas(int width, int height)
{
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.fill(Qt::transparent);
    return image;
}

} // namespace quorva::renderfonts
