#include "setup/QuorvaMark.h"

#include "model/AtomicFile.h"
#include "setup/OnbLook.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>

#include <stdexcept>

namespace quorva {

namespace {

// One viewfinder corner (top left), copied turned by 0, 90, 180 and 270 degrees.
QPainterPath cornerElement()
{
    QPainterPath p;
    p.moveTo(24, 100);
    p.lineTo(24, 60);
    p.quadTo(24, 24, 60, 24);
    p.lineTo(100, 24);
    p.lineTo(100, 46);
    p.lineTo(62, 46);
    p.quadTo(46, 46, 46, 62);
    p.lineTo(46, 100);
    p.closeSubpath();
    return p;
}

// The pointer, drawn once.
QPainterPath pointer()
{
    QPainterPath p;
    p.moveTo(120, 108);
    p.lineTo(192, 160);
    p.quadTo(196, 164, 190, 166);
    p.lineTo(162, 170);
    p.lineTo(178, 198);
    p.lineTo(160, 208);
    p.lineTo(144, 180);
    p.lineTo(124, 198);
    p.quadTo(118, 202, 118, 194);
    p.lineTo(118, 110);
    p.quadTo(118, 106, 120, 108);
    p.closeSubpath();
    return p;
}

QPainterPath gridOutline()
{
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    const QPainterPath corner = cornerElement();
    for (int angle : {0, 90, 180, 270}) {
        QTransform t;
        t.translate(128, 128);
        t.rotate(angle);
        t.translate(-128, -128);
        outline.addPath(t.map(corner));
    }
    outline.addPath(pointer());
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

} // namespace

QPainterPath quorvaSymbolPath(const QRectF& rect)
{
    static const QPainterPath grid = gridOutline();
    const double s = std::min(rect.width(), rect.height()) / 256.0;
    QTransform t;
    t.translate(rect.left(), rect.top());
    t.scale(s, s);
    QPainterPath path = t.map(grid);
    path.setFillRule(Qt::WindingFill);
    return path;
}

void paintQuorvaSymbol(QPainter& painter, QPointF origin, double size, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OnbPalette::ink.resolve(dark));
    painter.drawPath(quorvaSymbolPath(QRectF(origin, QSizeF(size, size))));
    const double s = size / 256.0;
    painter.setBrush(OnbPalette::red.resolve(dark));
    painter.drawEllipse(QPointF(origin.x() + kMarkDotX * s, origin.y() + kMarkDotY * s), kMarkDotDiameter * s / 2,
                        kMarkDotDiameter * s / 2);
    painter.restore();
}

QImage quorvaIconImage(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = pixels * 0.04;
    const QRectF tile(inset, inset, pixels - 2 * inset, pixels - 2 * inset);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFB, 0xFA, 0xF8));
    p.drawRoundedRect(tile, pixels * 0.22, pixels * 0.22);
    const double markSize = tile.width() * 0.8;
    paintQuorvaSymbol(p, tile.center() - QPointF(markSize / 2, markSize / 2), markSize, false);
    return image;
}

QIcon quorvaAppIcon()
{
    QIcon icon;
    for (int size : iconThemeSizes())
        icon.addPixmap(QPixmap::fromImage(quorvaIconImage(size)));
    return icon;
}

const std::vector<int>& iconThemeSizes()
{
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

std::string desktopEntryText(const std::filesystem::path& program)
{
    // Exec quotes the path so spaces in it reach the program as one argument.
    std::string quoted = "\"";
    for (char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += "\"";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorva\n"
           "Comment=Turn a task done once on screen into a step-by-step guide\n"
           "Exec=" + quoted + "\n"
           "Icon=quorva\n"
           "Terminal=false\n"
           "Categories=Utility;Documentation;\n"
           "StartupWMClass=quorva\n";
}

void installDesktopEntry(const std::filesystem::path& dataHome, const std::filesystem::path& program)
{
    for (int size : iconThemeSizes()) {
        const auto folder = dataHome / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!quorvaIconImage(size).save(&buffer, "PNG"))
            throw std::runtime_error("The icon couldn't be drawn.");
        writeFileAtomically(folder / "quorva.png", std::string_view(bytes.constData(), std::size_t(bytes.size())),
                            kSharedFileWrite);
    }
    const auto applications = dataHome / "applications";
    std::error_code error;
    std::filesystem::create_directories(applications, error);
    writeFileAtomically(applications / "quorva.desktop", desktopEntryText(program), kSharedFileWrite);
}

} // namespace quorva
