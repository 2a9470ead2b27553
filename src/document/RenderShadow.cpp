#include "document/RenderShadow.h"

#include "document/RenderFonts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace quorva {

namespace {

void blurRow(const float* in, float* out, int count, int radius)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    double sum = 0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i)
        sum += in[i];
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<float>(sum) * scale;
        const int add = i + radius + 1;
        const int drop = i - radius;
        if (add < count)
            sum += in[add];
        if (drop >= 0)
            sum -= in[drop];
    }
}

// The same box along columns, walking rows so memory is read in order.
void blurColumns(const float* in, float* out, int width, int height, int radius, std::vector<double>& sums)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    const auto row = [&](const float* base, int y) { return base + static_cast<std::size_t>(y) * width; };
    std::fill(sums.begin(), sums.begin() + width, 0.0);
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const float* r = row(in, y);
        for (int x = 0; x < width; ++x)
            sums[x] += r[x];
    }
    for (int y = 0; y < height; ++y) {
        float* o = const_cast<float*>(row(out, y));
        for (int x = 0; x < width; ++x)
            o[x] = static_cast<float>(sums[x]) * scale;
        if (y + radius + 1 < height) {
            const float* a = row(in, y + radius + 1);
            for (int x = 0; x < width; ++x)
                sums[x] += a[x];
        }
        if (y - radius >= 0) {
            const float* d = row(in, y - radius);
            for (int x = 0; x < width; ++x)
                sums[x] -= d[x];
        }
    }
}

} // namespace

void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int radius)
{
    if (radius <= 0 || width <= 0 || height <= 0)
        return;
    // The passes along rows and along columns commute (each treats the
    // outside as 0 and touches one axis only), so each row gets its three
    // passes while it is in cache, then the columns get theirs.
    thread_local std::vector<float> tmp;
    thread_local std::vector<double> sums;
    const std::size_t longest = static_cast<std::size_t>(std::max(width, height));
    if (tmp.size() < std::max(alpha.size(), 2 * longest))
        tmp.resize(std::max(alpha.size(), 2 * longest));
    if (sums.size() < static_cast<std::size_t>(width))
        sums.resize(static_cast<std::size_t>(width));
    float* a = tmp.data();
    float* b = tmp.data() + width;
    for (int y = 0; y < height; ++y) {
        float* row = alpha.data() + static_cast<std::size_t>(y) * width;
        blurRow(row, a, width, radius);
        blurRow(a, b, width, radius);
        blurRow(b, row, width, radius);
    }
    blurColumns(alpha.data(), tmp.data(), width, height, radius, sums);
    blurColumns(tmp.data(), alpha.data(), width, height, radius, sums);
    blurColumns(alpha.data(), tmp.data(), width, height, radius, sums);
    std::copy_n(tmp.data(), alpha.size(), alpha.data());
}

namespace {

// Scratch space of the shadow pipeline, kept per thread and reused, so a
// picture with a dozen marks allocates it once.
struct ShadowScratch {
    std::vector<float> alpha;
};

ShadowScratch& scratch()
{
    thread_local ShadowScratch buffers;
    return buffers;
}

// The grid the blur is worked out on: cells of `step` pixels, each the
// coverage of its area. Wide blurs lose nothing visible on a grid a third of
// their radius; small ones keep whole pixels.
int gridStep(int radius)
{
    return std::max(1, (radius + 1) / 3);
}

// The shade of a blurred coverage grid: the colour premultiplied by the
// blurred coverage times the colour's own alpha.
QImage shadeOf(const std::vector<float>& alpha, int w, int h, const QColor& color)
{
    QImage shade(w, h, QImage::Format_ARGB32_Premultiplied);
    const float sa = static_cast<float>(color.alphaF()) * 255.0f;
    const int cr = color.red();
    const int cg = color.green();
    const int cb = color.blue();
    const bool black = cr == 0 && cg == 0 && cb == 0;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(shade.scanLine(y));
        const float* in = alpha.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int a = static_cast<int>(std::clamp(in[x] * sa, 0.0f, 255.0f) + 0.5f);
            if (black) {
                row[x] = static_cast<QRgb>(a) << 24;
            } else {
                row[x] = qRgba((cr * a + 127) / 255, (cg * a + 127) / 255, (cb * a + 127) / 255, a);
            }
        }
    }
    return shade;
}

// The coverage of what `draw` paints over the device rectangle `device`,
// drawn straight onto a grid of `step`-pixel cells (antialiased coverage of
// a cell is the average over its area), blurred. Gives the grid's size.
QSize blurredCoverage(const QTransform& world, QPainter::RenderHints hints, const QRect& device, int step,
                      int radius, const std::function<void(QPainter&)>& draw, std::vector<float>& alpha)
{
    const int w = (device.width() + step - 1) / step;
    const int h = (device.height() + step - 1) / step;
    QImage layer(w, h, QImage::Format_Alpha8);
    layer.fill(0);
    {
        QPainter lp(&layer);
        lp.setRenderHints(hints | QPainter::Antialiasing);
        lp.setTransform(world * QTransform::fromTranslate(-device.x(), -device.y()) *
                        QTransform::fromScale(1.0 / step, 1.0 / step));
        draw(lp);
    }
    alpha.assign(static_cast<std::size_t>(w) * h, 0.0f);
    constexpr float perLevel = 1.0f / 255.0f;
    for (int y = 0; y < h; ++y) {
        const uchar* row = layer.constScanLine(y);
        float* out = alpha.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<float>(row[x]) * perLevel;
    }
    boxBlurAlpha(alpha, w, h, static_cast<int>(std::lround(static_cast<double>(radius) / step)));
    return QSize(w, h);
}

void drawShade(QPainter& painter, const QImage& shade, QPointF at, int step)
{
    painter.save();
    painter.resetTransform();
    if (step == 1 && at == at.toPoint()) {
        painter.drawImage(at.toPoint(), shade);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(at.x(), at.y(), static_cast<double>(shade.width()) * step,
                                 static_cast<double>(shade.height()) * step),
                          shade);
    }
    painter.restore();
}

struct NinePatchKey {
    int radius;
    int corner;
    QRgb color;
    bool operator<(const NinePatchKey& o) const
    {
        return std::tie(radius, corner, color) < std::tie(o.radius, o.corner, o.color);
    }
};

// The shade of a rounded square of side 2K (K = reach + corner + 1), with its
// blur margin `reach` on every side: the nine pieces of any larger rounded
// rectangle's shadow with the same corner and blur.
struct NinePatch {
    QImage shade; // (2K + 2·reach) square, step-pixel cells
    int reach = 0;
    int k = 0;
    int step = 1;
};

std::shared_ptr<const NinePatch> ninePatch(const Shadow& shadow, int radius, double corner)
{
    static std::mutex mutex;
    static std::map<NinePatchKey, std::shared_ptr<const NinePatch>> cache;
    const int cornerPixels = static_cast<int>(std::ceil(corner));
    const NinePatchKey key{radius, static_cast<int>(std::lround(corner * 64)), shadow.color.rgba()};
    {
        const std::lock_guard lock(mutex);
        if (const auto it = cache.find(key); it != cache.end())
            return it->second;
    }
    auto patch = std::make_shared<NinePatch>();
    patch->step = gridStep(radius);
    // Whole cells, so the pieces cut cleanly.
    const int reachCells = (3 * radius + 2 + patch->step - 1) / patch->step;
    const int kCells = (3 * radius + 2 + cornerPixels + 1 + patch->step - 1) / patch->step;
    patch->reach = reachCells * patch->step;
    patch->k = kCells * patch->step;
    const int side = 2 * patch->k + 2 * patch->reach;
    QPainterPath square;
    square.addRoundedRect(QRectF(patch->reach, patch->reach, 2 * patch->k, 2 * patch->k), corner, corner);
    std::vector<float> alpha;
    const QSize grid = blurredCoverage(QTransform(), QPainter::Antialiasing, QRect(0, 0, side, side), patch->step,
                                       radius, [&](QPainter& q) { q.fillPath(square, Qt::black); }, alpha);
    patch->shade = shadeOf(alpha, grid.width(), grid.height(), shadow.color);
    const std::lock_guard lock(mutex);
    // A small, bounded set: one entry per corner, blur and colour in use.
    if (cache.size() > 64)
        cache.clear();
    return cache.emplace(key, std::move(patch)).first->second;
}

} // namespace

void drawWithShadow(QPainter& painter, const Shadow& shadow, const QRectF& area,
                    const std::function<void(QPainter&)>& draw)
{
    const int radius = static_cast<int>(std::lround(std::max(0.0, shadow.blur) / 2));
    if (shadow.color.alpha() == 0 || !area.isValid() || !std::isfinite(area.width()) || !std::isfinite(area.height())) {
        draw(painter);
        return;
    }
    const QTransform world = painter.transform();
    QRect device = world.mapRect(area).toAlignedRect().adjusted(-3 * radius - 2, -3 * radius - 2, 3 * radius + 2,
                                                                3 * radius + 2);
    // Marks far outside the picture need no layer larger than the picture.
    if (const QPaintDevice* target = painter.device()) {
        const QRect bounds(0, 0, target->width(), target->height());
        const QRect reach = bounds.adjusted(-3 * radius - 2 - static_cast<int>(std::abs(shadow.offset.x())),
                                            -3 * radius - 2 - static_cast<int>(std::abs(shadow.offset.y())),
                                            3 * radius + 2 + static_cast<int>(std::abs(shadow.offset.x())),
                                            3 * radius + 2 + static_cast<int>(std::abs(shadow.offset.y())));
        device = device.intersected(reach);
    }
    if (device.isEmpty() || static_cast<qint64>(device.width()) * device.height() > 64LL * 1024 * 1024) {
        draw(painter);
        return;
    }

    // The shadow is the mark's coverage, blurred on a grid and tinted; the
    // mark is then drawn over it straight onto the picture (painting over is
    // associative, so this equals drawing it onto a layer first).
    const int step = gridStep(radius);
    std::vector<float>& alpha = scratch().alpha;
    const QSize grid = blurredCoverage(world, painter.renderHints(), device, step, radius, draw, alpha);
    const QImage shade = shadeOf(alpha, grid.width(), grid.height(), shadow.color);
    drawShade(painter, shade, QPointF(device.x() + shadow.offset.x(), device.y() + shadow.offset.y()), step);
    painter.save();
    draw(painter);
    painter.restore();
}

void drawRoundedRectWithShadow(QPainter& painter, const Shadow& shadow, const QRectF& rect, double corner,
                               const QBrush& fill)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, corner, corner);
    const auto drawShape = [&](QPainter& q) { q.fillPath(shape, fill); };
    const int radius = static_cast<int>(std::lround(std::max(0.0, shadow.blur) / 2));
    const bool plainTransform = painter.transform().type() <= QTransform::TxTranslate;
    if (shadow.color.alpha() == 0 || radius <= 0 || !plainTransform || !std::isfinite(corner) || corner < 0) {
        drawWithShadow(painter, shadow, rect, drawShape);
        return;
    }
    const std::shared_ptr<const NinePatch> patch = ninePatch(shadow, radius, corner);
    const double k = patch->k;
    if (!(rect.width() >= 2 * k && rect.height() >= 2 * k)) {
        drawWithShadow(painter, shadow, rect, drawShape);
        return;
    }
    // Each piece of the patch (in grid cells) goes to its place around the
    // rectangle: corners as they are, edges stretched along the edge, the
    // middle one flat colour.
    const QRectF target = painter.transform().mapRect(rect).translated(shadow.offset);
    const double reach = patch->reach;
    const double s = patch->step;
    const double cells = static_cast<double>(patch->shade.width());
    const double edgeCells = (patch->reach + patch->k) / s; // cells from the outside to the patch's middle
    const double xs[] = {target.left() - reach, target.left() + k, target.right() - k, target.right() + reach};
    const double ys[] = {target.top() - reach, target.top() + k, target.bottom() - k, target.bottom() + reach};
    const double us[] = {0, edgeCells, edgeCells, cells};
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const QRectF to(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1]));
            if (to.width() <= 0 || to.height() <= 0)
                continue;
            if (i == 1 && j == 1) {
                const QRgb middle = patch->shade.pixel(static_cast<int>(edgeCells), static_cast<int>(edgeCells));
                painter.fillRect(to, QColor::fromRgba(qUnpremultiply(middle)));
                continue;
            }
            // A stretched piece samples the middle column or row of cells.
            const double u0 = i == 1 ? edgeCells - 0.5 : us[i];
            const double u1 = i == 1 ? edgeCells + 0.5 : us[i + 1];
            const double v0 = j == 1 ? edgeCells - 0.5 : us[j];
            const double v1 = j == 1 ? edgeCells + 0.5 : us[j + 1];
            painter.drawImage(to, patch->shade, QRectF(QPointF(u0, v0), QPointF(u1, v1)));
        }
    painter.restore();
    drawShape(painter);
}

} // namespace quorva
