#include "generation/TextRecognizer.h"

#include "model/Logger.h"

#include <QCryptographicHash>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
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

// The picture in grey, dark text on a light background (the engine's model
// reads that best; dark interfaces are turned over), with a margin of its
// background, enlarged `upscale` times.
// `turnOver` decides for the caller whether the picture is turned over
// (for a piece of a larger picture: as the whole would be).
QImage preparedForEngine(const QImage& picture, int upscale = kUpscale, std::optional<bool> turnOver = {})
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    if (turnOver.value_or(borderGrey(grey) < 128))
        grey.invertPixels();
    QImage framed(grey.width() + 2 * kMargin, grey.height() + 2 * kMargin, QImage::Format_Grayscale8);
    if (framed.isNull())
        return {};
    const int background = borderGrey(grey);
    framed.fill(QColor(background, background, background));
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), framed.scanLine(y + kMargin) + kMargin);
    if (upscale == 1)
        return framed;
    return framed.scaled(framed.width() * upscale, framed.height() * upscale, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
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

// Callers already spread recognition over threads (one frame each); the
// engine's own worker threads would only fight them for the cores, so while
// it runs they are limited to what the machine has free. The calling
// thread's settings are restored afterwards for whatever else it runs.
class EngineThreadLimit {
public:
    EngineThreadLimit() : dynamic_(omp_get_dynamic()), threads_(omp_get_max_threads())
    {
        omp_set_dynamic(1);
        omp_set_num_threads(1);
    }
    ~EngineThreadLimit()
    {
        omp_set_dynamic(dynamic_);
        omp_set_num_threads(threads_);
    }
    EngineThreadLimit(const EngineThreadLimit&) = delete;
    EngineThreadLimit& operator=(const EngineThreadLimit&) = delete;

private:
    int dynamic_;
    int threads_;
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
            QCryptographicHash hash(QCryptographicHash::Sha256);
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
            read = recognize(crop, 0, turnOver);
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

std::optional<std::vector<RecognizedLine>> TextRecognizer::recognize(const QImage& picture, double minimumTextHeight)
{
    return recognize(picture, minimumTextHeight, std::nullopt);
}

std::optional<std::vector<RecognizedLine>> TextRecognizer::recognize(const QImage& picture, double minimumTextHeight,
                                                                     std::optional<bool> turnOver)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const QImage grey = preparedForEngine(picture, kUpscale, turnOver);
    if (grey.isNull())
        return std::nullopt;

    const EngineThreadLimit threadLimit;
    engine_->Clear();
    engine_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    engine_->SetSourceResolution(72 * kUpscale);
    if (engine_->Recognize(nullptr) != 0) {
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
