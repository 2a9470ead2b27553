#include "export/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace quorva {

namespace {

constexpr int kBins = 1 << 15;

inline int binOf(QRgb c)
{
    return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
}

struct Box {
    int begin = 0; // into the colour list
    int end = 0;
    std::int64_t weight = 0;
    int lo[3]{255, 255, 255};
    int hi[3]{0, 0, 0};
    int longest() const
    {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (hi[a] - lo[a] > hi[axis] - lo[axis])
                axis = a;
        return axis;
    }
    int span() const { return hi[longest()] - lo[longest()]; }
};

struct Entry {
    std::uint32_t rgb; // averaged colour of the bin, 0xRRGGBB
    std::uint32_t count;
    int c[3];
};

void measure(Box& box, const std::vector<Entry>& entries)
{
    box.weight = 0;
    for (int a = 0; a < 3; ++a) {
        box.lo[a] = 255;
        box.hi[a] = 0;
    }
    for (int i = box.begin; i < box.end; ++i) {
        box.weight += entries[i].count;
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], entries[i].c[a]);
            box.hi[a] = std::max(box.hi[a], entries[i].c[a]);
        }
    }
}

} // namespace

QuantizedFrame quantizeFrame(const QImage& input, int maxColors, const std::vector<std::uint8_t>* keep)
{
    const QImage image = input.format() == QImage::Format_RGB32 || input.format() == QImage::Format_ARGB32
                             ? input
                             : input.convertToFormat(QImage::Format_RGB32);
    QuantizedFrame frame;
    frame.width = image.width();
    frame.height = image.height();
    frame.indices.resize(std::size_t(frame.width) * std::size_t(frame.height));
    maxColors = std::clamp(maxColors, 2, keep ? 255 : 256);
    auto kept = [&](int x, int y) { return !keep || (*keep)[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)]; };

    // Histogram of exact colours per 15-bit bin (sums for the bin's mean).
    std::vector<std::uint32_t> counts(kBins, 0);
    std::vector<std::array<std::uint64_t, 3>> sums(kBins, {0, 0, 0});
    for (int y = 0; y < frame.height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < frame.width; ++x) {
            if (!kept(x, y))
                continue;
            const QRgb c = row[x];
            const int b = binOf(c);
            ++counts[b];
            sums[b][0] += qRed(c);
            sums[b][1] += qGreen(c);
            sums[b][2] += qBlue(c);
        }
    }
    std::vector<Entry> entries;
    std::vector<int> binEntry(kBins, -1);
    for (int b = 0; b < kBins; ++b) {
        if (!counts[b])
            continue;
        Entry e;
        e.count = counts[b];
        for (int a = 0; a < 3; ++a)
            e.c[a] = int((sums[b][a] + counts[b] / 2) / counts[b]);
        e.rgb = std::uint32_t(e.c[0] << 16 | e.c[1] << 8 | e.c[2]);
        binEntry[b] = int(entries.size());
        entries.push_back(e);
    }

    std::vector<int> binPalette(kBins, 0);
    if (int(entries.size()) <= maxColors) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            frame.palette.push_back(entries[i].rgb);
        for (int b = 0; b < kBins; ++b)
            if (binEntry[b] >= 0)
                binPalette[b] = binEntry[b];
    } else {
        std::vector<Box> boxes(1);
        boxes[0].begin = 0;
        boxes[0].end = int(entries.size());
        measure(boxes[0], entries);
        while (int(boxes.size()) < maxColors) {
            // Split the box with the most pixels among those that can still
            // be split, weighted by its spread, at its weighted median.
            int pick = -1;
            double best = 0;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                if (boxes[i].end - boxes[i].begin < 2 || boxes[i].span() == 0)
                    continue;
                const double score = double(boxes[i].weight) * std::sqrt(double(boxes[i].span()));
                if (score > best) {
                    best = score;
                    pick = int(i);
                }
            }
            if (pick < 0)
                break;
            Box box = boxes[pick];
            const int axis = box.longest();
            std::sort(entries.begin() + box.begin, entries.begin() + box.end,
                      [axis](const Entry& a, const Entry& b) { return a.c[axis] < b.c[axis]; });
            std::int64_t half = box.weight / 2, seen = 0;
            int cut = box.begin + 1;
            for (int i = box.begin; i < box.end - 1; ++i) {
                seen += entries[i].count;
                cut = i + 1;
                if (seen >= half)
                    break;
            }
            Box a = box, b = box;
            a.end = cut;
            b.begin = cut;
            measure(a, entries);
            measure(b, entries);
            boxes[pick] = a;
            boxes.push_back(b);
        }
        for (const Box& box : boxes) {
            std::uint64_t s[3] = {0, 0, 0};
            for (int i = box.begin; i < box.end; ++i)
                for (int a = 0; a < 3; ++a)
                    s[a] += std::uint64_t(entries[i].c[a]) * entries[i].count;
            const std::uint64_t w = std::max<std::uint64_t>(1, std::uint64_t(box.weight));
            frame.palette.push_back(std::uint32_t((s[0] + w / 2) / w << 16 | (s[1] + w / 2) / w << 8 |
                                                  (s[2] + w / 2) / w));
        }
        // Each used bin takes its nearest palette colour.
        const std::size_t n = frame.palette.size();
        std::vector<int> pr(n), pg(n), pb(n);
        for (std::size_t p = 0; p < n; ++p) {
            pr[p] = int(frame.palette[p] >> 16 & 255);
            pg[p] = int(frame.palette[p] >> 8 & 255);
            pb[p] = int(frame.palette[p] & 255);
        }
        for (int bin = 0; bin < kBins; ++bin) {
            if (binEntry[bin] < 0)
                continue;
            const int r = int(sums[bin][0] / counts[bin]);
            const int g = int(sums[bin][1] / counts[bin]);
            const int b = int(sums[bin][2] / counts[bin]);
            int bestIndex = 0, bestDistance = INT32_MAX;
            for (std::size_t p = 0; p < n; ++p) {
                const int dr = r - pr[p], dg = g - pg[p], db = b - pb[p];
                const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    bestIndex = int(p);
                }
            }
            binPalette[bin] = bestIndex;
        }
    }
    if (frame.palette.empty())
        frame.palette.push_back(0);
    if (keep) {
        frame.transparentIndex = int(frame.palette.size());
        frame.palette.push_back(0);
    }
    for (int y = 0; y < frame.height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = frame.indices.data() + std::size_t(y) * std::size_t(frame.width);
        for (int x = 0; x < frame.width; ++x)
            out[x] = kept(x, y) ? std::uint8_t(binPalette[binOf(row[x])]) : std::uint8_t(frame.transparentIndex);
    }
    return frame;
}

struct GifWriter::File {
    GifFileType* gif = nullptr;
};

GifWriter::GifWriter(const std::filesystem::path& path, int width, int height)
    : file_(std::make_unique<File>()), width_(width), height_(height)
{
    int error = 0;
    file_->gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!file_->gif)
        throw GifWriteError("The GIF couldn't be written.");
    EGifSetGifVersion(file_->gif, true);
    if (EGifPutScreenDesc(file_->gif, width, height, 8, 0, nullptr) == GIF_ERROR)
        throw GifWriteError("The GIF couldn't be written.");
    // NETSCAPE2.0 application block: loop count 0, repeat forever.
    static const unsigned char app[] = "NETSCAPE2.0";
    static const unsigned char loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(file_->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(file_->gif, 11, app) == GIF_ERROR ||
        EGifPutExtensionBlock(file_->gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(file_->gif) == GIF_ERROR)
        throw GifWriteError("The GIF couldn't be written.");
}

GifWriter::~GifWriter()
{
    if (file_ && file_->gif) {
        int error = 0;
        EGifCloseFile(file_->gif, &error);
    }
}

void GifWriter::add(const QImage& image, double delaySeconds)
{
    QImage frame = image.width() == width_ && image.height() == height_
                       ? image
                       : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (frame.format() != QImage::Format_RGB32)
        frame = frame.convertToFormat(QImage::Format_RGB32);
    if (previous_.isNull()) {
        add(quantizeFrame(frame), delaySeconds);
        previous_ = frame.copy();
        return;
    }
    // The rectangle of pixels that differ from the frame before.
    int left = width_, top = height_, right = -1, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(previous_.constScanLine(y));
        if (std::memcmp(a, b, std::size_t(width_) * 4) == 0)
            continue;
        int x0 = 0;
        while ((a[x0] & 0xFFFFFF) == (b[x0] & 0xFFFFFF))
            ++x0;
        int x1 = width_ - 1;
        while ((a[x1] & 0xFFFFFF) == (b[x1] & 0xFFFFFF))
            --x1;
        if (x1 < x0)
            continue;
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) { // nothing changed: one transparent pixel holds the time
        QuantizedFrame still;
        still.width = still.height = 1;
        still.palette = {0, 0};
        still.indices = {1};
        still.transparentIndex = 1;
        add(still, delaySeconds);
        return;
    }
    const QImage part = frame.copy(left, top, right - left + 1, bottom - top + 1);
    std::vector<std::uint8_t> keep(std::size_t(part.width()) * std::size_t(part.height()));
    for (int y = 0; y < part.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(frame.constScanLine(top + y)) + left;
        const QRgb* b = reinterpret_cast<const QRgb*>(previous_.constScanLine(top + y)) + left;
        for (int x = 0; x < part.width(); ++x)
            keep[std::size_t(y) * std::size_t(part.width()) + std::size_t(x)] = (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
    }
    add(quantizeFrame(part, 255, &keep), delaySeconds, left, top);
    previous_ = frame.copy();
}

void GifWriter::add(const QuantizedFrame& frame, double delaySeconds, int left, int top)
{
    if (!file_->gif || frame.width < 1 || frame.height < 1 || left < 0 || top < 0 ||
        left + frame.width > width_ || top + frame.height > height_ || frame.palette.empty() ||
        frame.palette.size() > 256)
        throw GifWriteError("The GIF couldn't be written.");
    elapsed_ += delaySeconds;
    const long total = std::lround(elapsed_ * 100);
    const long delay = std::clamp<long>(total - writtenCentiseconds_, 0, 65535);
    writtenCentiseconds_ += delay;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = int(delay);
    control.TransparentColor = frame.transparentIndex >= 0 ? frame.transparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(file_->gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR)
        throw GifWriteError("The GIF couldn't be written.");

    int size = 2;
    while (size < int(frame.palette.size()))
        size <<= 1;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    if (!map)
        throw GifWriteError("The GIF couldn't be written.");
    for (int i = 0; i < size; ++i) {
        const std::uint32_t c = i < int(frame.palette.size()) ? frame.palette[i] : 0;
        map->Colors[i] = GifColorType{GifByteType(c >> 16 & 255), GifByteType(c >> 8 & 255), GifByteType(c & 255)};
    }
    const int result = EGifPutImageDesc(file_->gif, left, top, frame.width, frame.height, false, map);
    GifFreeMapObject(map);
    if (result == GIF_ERROR)
        throw GifWriteError("The GIF couldn't be written.");
    for (int y = 0; y < frame.height; ++y) {
        auto* row = const_cast<GifPixelType*>(frame.indices.data() + std::size_t(y) * std::size_t(frame.width));
        if (EGifPutLine(file_->gif, row, frame.width) == GIF_ERROR)
            throw GifWriteError("The GIF couldn't be written.");
    }
}

void GifWriter::finish()
{
    if (!file_->gif)
        throw GifWriteError("The GIF couldn't be written.");
    int error = 0;
    const int result = EGifCloseFile(file_->gif, &error);
    file_->gif = nullptr;
    if (result == GIF_ERROR)
        throw GifWriteError("The GIF couldn't be written.");
}

} // namespace quorva
