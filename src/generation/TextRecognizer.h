#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace quorva {

// One line of text read off a picture, with the box of the line and of each
// character, in pixels of the picture given to the recogniser (origin top left).
struct RecognizedLine {
    struct Glyph {
        std::size_t begin = 0; // UTF-8 byte range in `text`
        std::size_t end = 0;
        QRectF box;
    };

    std::string text; // words joined by single spaces
    QRectF box;
    std::vector<Glyph> glyphs;

    // The box round the characters of a UTF-8 byte range of `text`; none when
    // the range holds no recognised character.
    std::optional<QRectF> boxOfRange(std::size_t begin, std::size_t end) const;
};

// Reads of picture regions kept by the regions' pixels, for as long as the
// cache lives (one generation run): a region that looks the same in another
// frame, or elsewhere, is not read again. The engine reads equal pixels
// alike, so results do not change. Thread-safe.
class RegionReadCache {
public:
    std::optional<std::vector<RecognizedLine>> find(const std::string& key) const;
    void store(const std::string& key, const std::vector<RecognizedLine>& lines);
    // Regions read, and regions found already read.
    int reads() const;
    int hits() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<RecognizedLine>> lines_;
    int reads_ = 0;
    mutable int hits_ = 0;
};

// The on-device text recogniser (an English model with dictionary-based
// correction switched off, so that names and codes are read as shown). Not
// thread-safe: use one per thread, for example `forThisThread()`.
class TextRecognizer {
public:
    // Nothing when the engine or its language data cannot be loaded.
    static std::unique_ptr<TextRecognizer> create();

    // The recogniser of the calling thread, made on first use; nothing when
    // the engine cannot be loaded.
    static TextRecognizer* forThisThread();

    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The lines of a picture in reading order. Lines lower than
    // `minimumTextHeight` (a fraction of the picture's height; 0 for any) are
    // left out. Nothing when recognition fails or the picture is empty, or
    // when `cancel` is given and set before the engine is done.
    std::optional<std::vector<RecognizedLine>> recognize(const QImage& picture, double minimumTextHeight = 0,
                                                         const std::atomic<bool>* cancel = nullptr);

    // Whether `recognize` reads the whole picture turned over (light text on
    // a dark background made dark on light, as the engine reads best).
    static bool turnsOver(const QImage& picture);

    // The lines of a region of a picture, read as `recognize` reads a whole
    // picture, turned over as `turnOver` says (the whole picture's way, see
    // `turnsOver`, reads a piece as it reads inside the whole) and framed by
    // the region's own background. Boxes in pixels of the whole picture.
    // Nothing as for `recognize`, or when the region holds no pixel of the
    // picture.
    std::optional<std::vector<RecognizedLine>> recognizeRegion(const QImage& picture, const QRect& region,
                                                               bool turnOver, const std::atomic<bool>* cancel = nullptr);

    // The lines of a whole picture, found cheaply and read well: layout
    // analysis runs on the picture at its own size, and only the regions
    // round the text lines it finds are read, each enlarged as `recognize`
    // does. Lines come top to bottom, boxes in pixels of the picture. Nothing
    // when the analysis fails or the picture is empty.
    // With a cache, a region whose pixels were read before is taken from it.
    std::optional<std::vector<RecognizedLine>> recognizeFoundLines(const QImage& picture,
                                                                   RegionReadCache* cache = nullptr);

    // The boxes (pixels of the picture) of the text lines that layout
    // analysis finds at the picture's own size; nothing when it fails.
    std::optional<std::vector<QRect>> findTextLines(const QImage& picture);

private:
    std::optional<std::vector<RecognizedLine>> recognize(const QImage& picture, double minimumTextHeight,
                                                         std::optional<bool> turnOver, const std::atomic<bool>* cancel,
                                                         std::optional<int> margin);
    explicit TextRecognizer(std::unique_ptr<tesseract::TessBaseAPI> engine);
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

} // namespace quorva
