#include "generation/TextRecognizer.h"

#include "generation/FrameContent.h"

#include "model/Logger.h"

#include <QCryptographicHash>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/pageiterator.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace quorva {

namespace {

constexpr const char* kDefaultDataPath = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char* kLanguage = "eng";

// Screen text is small; the engine reads it far better enlarged.
constexpr int kUpscale = 3;
// Text touching a crop's edge is often missed; a margin of background fixes that.
constexpr int kMargin = 8;

// The middle grey value of a picture's outermost pixels: its background, as
// far as the margin is concerned.
int borderGrey(const QImage& grey)
{
    std::vector<int> values;
    const int w = grey.width();
    const int h = grey.height();
    for (int x = 0; x < w; ++x) {
        values.push_back(grey.constScanLine(0)[x]);
        values.push_back(grey.constScanLine(h - 1)[x]);
    }
    for (int y = 0; y < h; ++y) {
        values.push_back(grey.constScanLine(y)[0]);
        values.push_back(grey.constScanLine(y)[w - 1]);
    }
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Whether the calling thread runs at low priority (idle scheduling or a
// raised nice value).
bool lowPriorityThread()
{
    if (sched_getscheduler(0) == SCHED_IDLE)
        return true;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return errno == 0 && nice > 0;
}

// A grey picture `factor` times as large, smoothly. Qt cuts a picture of
// 32 rows or more into pieces for its thread pool; a thread of low priority
// would lend that priority to the pool's new threads for good (they inherit
// it), and with them to everything else the pool runs. Such a thread scales
// a band of rows at a time itself, each band with a row of its neighbours
// above and below so that its edges blend as they would in one piece.
QImage enlarged(const QImage& grey, int factor)
{
    const int w = grey.width();
    const int h = grey.height();
    constexpr int kBand = 24; // rows, neighbours added: below the 32 that Qt would cut up
    if (h < 32 || !lowPriorityThread())
        return grey.scaled(w * factor, h * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(w * factor, h * factor, QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    for (int top = 0; top < h; top += kBand) {
        const int bottom = std::min(h, top + kBand);
        const int from = std::max(0, top - 1);
        const int to = std::min(h, bottom + 1);
        const QImage band = grey.copy(0, from, w, to - from)
                                .scaled(w * factor, (to - from) * factor, Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
        for (int y = (top - from) * factor; y < (bottom - from) * factor; ++y)
            std::copy_n(band.constScanLine(y), w * factor, out.scanLine((from * factor) + y));
    }
    return out;
}

// The same for a picture of any format, reading its outermost pixels only
// (the grey of each as the picture turned grey would have it).
int borderGreyOf(const QImage& picture)
{
    if (picture.format() == QImage::Format_Grayscale8)
        return borderGrey(picture);
    const int w = picture.width();
    const int h = picture.height();
    QImage ring(w, 2, picture.format());
    QImage sides(2, h, picture.format());
    for (int x = 0; x < w; ++x) {
        ring.setPixel(x, 0, picture.pixel(x, 0));
        ring.setPixel(x, 1, picture.pixel(x, h - 1));
    }
    for (int y = 0; y < h; ++y) {
        sides.setPixel(0, y, picture.pixel(0, y));
        sides.setPixel(1, y, picture.pixel(w - 1, y));
    }
    const QImage a = ring.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = sides.convertToFormat(QImage::Format_Grayscale8);
    std::vector<int> values;
    for (int x = 0; x < w; ++x) {
        values.push_back(a.constScanLine(0)[x]);
        values.push_back(a.constScanLine(1)[x]);
    }
    for (int y = 0; y < h; ++y) {
        values.push_back(b.constScanLine(y)[0]);
        values.push_back(b.constScanLine(y)[1]);
    }
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The picture in grey, dark text on a light background (the engine's model
// reads that best; dark interfaces are turned over), with a margin of its
// background, enlarged `upscale` times.
// `turnOver` decides for the caller whether the picture is turned over
// (for a piece of a larger picture: as the whole would be).
// `margin`, when given, is the grey of the margin (after turning over): a
// piece of a larger picture is framed by the background of the whole, as it
// lies in it.
QImage preparedForEngine(const QImage& picture, int upscale = kUpscale, std::optional<bool> turnOver = {},
                         std::optional<int> margin = {})
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    if (turnOver.value_or(borderGrey(grey) < 128))
        grey.invertPixels();
    QImage framed(grey.width() + 2 * kMargin, grey.height() + 2 * kMargin, QImage::Format_Grayscale8);
    if (framed.isNull())
        return {};
    const int background = margin.value_or(borderGrey(grey));
    framed.fill(QColor(background, background, background));
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), framed.scanLine(y + kMargin) + kMargin);
    if (upscale == 1)
        return framed;
    return enlarged(framed, upscale);
}

// The regions read round found lines: each line grown by its height above
// and below and by four times its height to the sides (the analysis at
// the picture's size may find only pieces of a line of small or light-on-dark
// text; the read then sees the whole of it), overlapping regions joined.
std::vector<QRect> readingRegions(const std::vector<QRect>& lines, const QRect& bounds)
{
    std::vector<QRect> regions;
    for (const QRect& line : lines) {
        const int h = std::max(1, line.height());
        QRect region = line.adjusted(-4 * h, -h, 4 * h, h).intersected(bounds);
        if (region.isEmpty())
            continue;
        // Join every region it touches, again until nothing more joins.
        for (bool joined = true; joined;) {
            joined = false;
            for (auto it = regions.begin(); it != regions.end(); ++it)
                if (it->intersects(region)) {
                    region = region.united(*it);
                    regions.erase(it);
                    joined = true;
                    break;
                }
        }
        regions.push_back(region);
    }
    std::sort(regions.begin(), regions.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    return regions;
}

// Callers already spread recognition over threads (one frame each): the
// engine's parallel regions run on the calling thread alone. Inactive
// regions cost no system call, where a dynamic thread count asks the kernel
// for the load and the CPU affinity at every one of them. The setting is the
// calling thread's own; its value is restored for whatever else it runs.
class EngineThreadLimit {
public:
    EngineThreadLimit() : levels_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }
    ~EngineThreadLimit() { omp_set_max_active_levels(levels_); }
    EngineThreadLimit(const EngineThreadLimit&) = delete;
    EngineThreadLimit& operator=(const EngineThreadLimit&) = delete;

private:
    int levels_;
};

// The engine returns text it allocated with new[].
struct EngineText {
    char* text = nullptr;
    ~EngineText() { delete[] text; }
};

std::string dataPath()
{
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    return kDefaultDataPath;
}

} // namespace

std::optional<QRectF> RecognizedLine::boxOfRange(std::size_t begin, std::size_t end) const
{
    std::optional<QRectF> box;
    for (const auto& glyph : glyphs) {
        if (glyph.end <= begin || glyph.begin >= end)
            continue;
        box = box ? box->united(glyph.box) : glyph.box;
    }
    return box;
}

std::unique_ptr<TextRecognizer> TextRecognizer::create()
{
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Dictionary-based correction off: the word lists are simply not loaded.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg",  "load_punc_dawg", "load_number_dawg",
                                   "load_unambig_dawg", "load_bigram_dawg", "debug_file"};
    std::vector<std::string> values{"0", "0", "0", "0", "0", "0", "/dev/null"};
    const std::string path = dataPath();
    if (engine->Init(path.c_str(), kLanguage, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        Logger("TextRecognition").error("The text recogniser could not load its language data from {}", path);
        return nullptr;
    }
    engine->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    return std::unique_ptr<TextRecognizer>(new TextRecognizer(std::move(engine)));
}

TextRecognizer* TextRecognizer::forThisThread()
{
    thread_local std::unique_ptr<TextRecognizer> recognizer = create();
    return recognizer.get();
}

TextRecognizer::TextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> engine) : engine_(std::move(engine)) {}

TextRecognizer::~TextRecognizer()
{
    if (engine_)
        engine_->End();
    engine_.reset();
    // A recogniser ends with its thread (an idle reading thread, the
    // recording's reader): its model and working memory go back.
    releaseFreedMemory();
}

std::optional<std::vector<QRect>> TextRecognizer::findTextLines(const QImage& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const QImage grey = preparedForEngine(picture, 1);
    if (grey.isNull())
        return std::nullopt;

    const EngineThreadLimit threadLimit;
    engine_->Clear();
    engine_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    engine_->SetSourceResolution(72);
    std::unique_ptr<tesseract::PageIterator> it(engine_->AnalyseLayout());
    if (!it) {
        engine_->Clear();
        return std::nullopt;
    }
    std::vector<QRect> lines;
    it->Begin();
    do {
        if (!tesseract::PTIsTextType(it->BlockType()))
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) && right > left && bottom > top)
            lines.emplace_back(left - kMargin, top - kMargin, right - left, bottom - top);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    it.reset();
    engine_->Clear();
    return lines;
}

std::optional<std::vector<RecognizedLine>> RegionReadCache::find(const std::string& key) const
{
    const std::lock_guard guard(mutex_);
    const auto found = lines_.find(key);
    if (found == lines_.end())
        return std::nullopt;
    ++hits_;
    return found->second;
}

void RegionReadCache::store(const std::string& key, const std::vector<RecognizedLine>& lines)
{
    const std::lock_guard guard(mutex_);
    ++reads_;
    lines_.emplace(key, lines);
}

int RegionReadCache::reads() const
{
    const std::lock_guard guard(mutex_);
    return reads_;
}

int RegionReadCache::hits() const
{
    const std::lock_guard guard(mutex_);
    return hits_;
}

std::optional<std::vector<RecognizedLine>> TextRecognizer::recognizeFoundLines(const QImage& picture,
                                                                               RegionReadCache* cache)
{
    auto found = findTextLines(picture);
    if (!found)
        return std::nullopt;
    // Every piece is turned over (or not) as the whole picture would be.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const bool turnOver = !grey.isNull() && borderGrey(grey) < 128;
    std::vector<RecognizedLine> lines;
    for (const QRect& region : readingRegions(*found, picture.rect())) {
        const QImage crop = picture.copy(region);
        std::optional<std::vector<RecognizedLine>> read;
        std::string key;
        if (cache) {
            // The region's pixels (rows without padding), size, format and polarity.
            QCryptographicHash hash(QCryptographicHash::Blake2b_256);
            const QByteArray head = QByteArray::number(crop.width()) + 'x' + QByteArray::number(crop.height()) + '/'
                                    + QByteArray::number(int(crop.format())) + (turnOver ? "/over" : "/as-is");
            hash.addData(head);
            const auto rowBytes = static_cast<qsizetype>(crop.width()) * crop.depth() / 8;
            for (int y = 0; y < crop.height(); ++y)
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(crop.constScanLine(y)), rowBytes));
            key = hash.result().toStdString();
            read = cache->find(key);
        }
        if (!read) {
            read = recognize(crop, 0, turnOver, nullptr, std::nullopt);
            if (!read)
                continue;
            if (cache)
                cache->store(key, *read);
        }
        const QPointF offset = region.topLeft();
        for (auto& line : *read) {
            line.box.translate(offset);
            for (auto& glyph : line.glyphs)
                glyph.box.translate(offset);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::optional<std::vector<RecognizedLine>> TextRecognizer::recognize(const QImage& picture, double minimumTextHeight,
                                                                     const std::atomic<bool>* cancel)
{
    return recognize(picture, minimumTextHeight, std::nullopt, cancel, std::nullopt);
}

bool TextRecognizer::turnsOver(const QImage& picture)
{
    return !picture.isNull() && picture.width() > 0 && picture.height() > 0 && borderGreyOf(picture) < 128;
}

std::optional<std::vector<RecognizedLine>> TextRecognizer::recognizeRegion(const QImage& picture, const QRect& region,
                                                                           bool turnOver,
                                                                           const std::atomic<bool>* cancel)
{
    const QRect inside = region.intersected(picture.rect());
    if (inside.isEmpty())
        return std::nullopt;
    const QImage crop = picture.copy(inside);
    // The margin is the region's own background: the grey most of it shows.
    const QImage grey = crop.convertToFormat(QImage::Format_Grayscale8);
    std::vector<int> values;
    const int step = std::max(1, static_cast<int>(std::sqrt(double(grey.width()) * grey.height() / 65536.0)));
    for (int y = 0; y < grey.height(); y += step)
        for (int x = 0; x < grey.width(); x += step)
            values.push_back(grey.constScanLine(y)[x]);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    const int background = turnOver ? 255 - values[values.size() / 2] : values[values.size() / 2];
    auto lines = recognize(crop, 0, turnOver, cancel, background);
    if (!lines)
        return std::nullopt;
    const QPointF offset = inside.topLeft();
    for (auto& line : *lines) {
        line.box.translate(offset);
        for (auto& glyph : line.glyphs)
            glyph.box.translate(offset);
    }
    return lines;
}

std::optional<std::vector<RecognizedLine>> TextRecognizer::recognize(const QImage& picture, double minimumTextHeight,
                                                                     std::optional<bool> turnOver,
                                                                     const std::atomic<bool>* cancel,
                                                                     std::optional<int> margin)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const QImage grey = preparedForEngine(picture, kUpscale, turnOver, margin);
    if (grey.isNull())
        return std::nullopt;

    const EngineThreadLimit threadLimit;
    engine_->Clear();
    engine_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    engine_->SetSourceResolution(72 * kUpscale);
    tesseract::ETEXT_DESC monitor;
    if (cancel) {
        monitor.cancel = [](void* flag, int) { return static_cast<const std::atomic<bool>*>(flag)->load(); };
        monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
    }
    if (engine_->Recognize(cancel ? &monitor : nullptr) != 0 || (cancel && cancel->load())) {
        engine_->Clear();
        return std::nullopt;
    }

    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(engine_->GetIterator());
    if (it) {
        constexpr double scale = kUpscale;
        auto toPicture = [&](int left, int top, int right, int bottom) {
            return QRectF(left / scale - kMargin, top / scale - kMargin, (right - left) / scale,
                          (bottom - top) / scale);
        };
        RecognizedLine* line = nullptr;
        it->Begin();
        do {
            if (it->Empty(tesseract::RIL_SYMBOL))
                continue;
            EngineText symbol{it->GetUTF8Text(tesseract::RIL_SYMBOL)};
            if (!symbol.text || !*symbol.text)
                continue;
            if (!line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                lines.emplace_back();
                line = &lines.back();
            } else if (it->IsAtBeginningOf(tesseract::RIL_WORD) && !line->text.empty()) {
                line->text += ' ';
            }
            int left = 0, top = 0, right = 0, bottom = 0;
            RecognizedLine::Glyph glyph;
            glyph.begin = line->text.size();
            line->text += symbol.text;
            glyph.end = line->text.size();
            if (it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
                glyph.box = toPicture(left, top, right, bottom);
                line->box = line->glyphs.empty() ? glyph.box : line->box.united(glyph.box);
                line->glyphs.push_back(glyph);
            }
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    engine_->Clear();

    const double minimumHeight = minimumTextHeight * picture.height();
    std::erase_if(lines, [&](const RecognizedLine& l) {
        return l.text.empty() || l.glyphs.empty() || l.box.height() < minimumHeight;
    });
    return lines;
}

} // namespace quorva
