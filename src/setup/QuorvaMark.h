#pragma once

// The application's mark, drawn from vector paths on a 256-unit grid: four
// viewfinder corners around a pointer, and a red recording dot. Also the
// application icon made from it, in the freedesktop icon theme sizes.

#include <QIcon>
#include <QImage>
#include <QPainterPath>

#include <filesystem>
#include <string>
#include <vector>

class QPainter;

namespace quorva {

// The outline for a rectangle: a square as large as its shorter side at its
// top-left corner (scale = min(width, height) / 256), filled non-zero.
QPainterPath quorvaSymbolPath(const QRectF& rect);
// The recording dot on the grid: its centre and diameter in grid units.
inline constexpr double kMarkDotX = 88, kMarkDotY = 88, kMarkDotDiameter = 44;

// The mark in a square of `size` at `origin`: the outline in ink, the dot red.
void paintQuorvaSymbol(QPainter& painter, QPointF origin, double size, bool dark);

// The application icon: the mark on a light rounded tile, `pixels` square.
QImage quorvaIconImage(int pixels);
QIcon quorvaAppIcon();

// The icon theme sizes the icon is installed in.
const std::vector<int>& iconThemeSizes();

// Writes <dataHome>/icons/hicolor/<n>x<n>/apps/quorva.png for every size and
// <dataHome>/applications/quorva.desktop starting `program`. Throws
// std::runtime_error when a file can't be written.
void installDesktopEntry(const std::filesystem::path& dataHome, const std::filesystem::path& program);
// The .desktop file's text for `program`.
std::string desktopEntryText(const std::filesystem::path& program);

} // namespace quorva
