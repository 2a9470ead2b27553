#pragma once

#include "generation/TextRecognizer.h"

#include <QImage>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorva {

// The text of a whole frame as masking reads it: every line the recogniser
// finds reading the frame enlarged (turned over when most of it is dark, so
// that its text reads dark on light), and a line whose shape is a row of
// password dots written as that many bullets (see PasswordDots.h). Frames
// that show a line alike share it.
struct FrameText {
    using Line = std::shared_ptr<const RecognizedLine>;

    std::vector<Line> lines; // top to bottom, then left to right; boxes in pixels of the frame
    int width = 0;
    int height = 0;
    bool turnedOver = false; // most of the frame is dark: read turned over

    std::vector<RecognizedLine> copiedLines() const;
};

// The lines of a whole frame as masking reads them (the lines of
// `readFrameText`). Nothing when recognition fails.
std::optional<std::vector<RecognizedLine>> readWholeFrame(const QImage& picture, TextRecognizer& recognizer);

// Reads the whole frame. Nothing when recognition fails, or when `cancel`
// is given and set before it is done.
std::optional<FrameText> readFrameText(const QImage& picture, TextRecognizer& recognizer,
                                       const std::atomic<bool>* cancel = nullptr);

// An earlier read that a frame is read against: its picture and its text.
struct FrameTextReference {
    const QImage& picture;
    const FrameText& text;
};

// Where a frame differs from a reference, as far as its text goes.
struct ChangedText {
    // The regions to read anew, in pixels of the frame: each place where the
    // pictures differ, grown to every mark of text beside it on its row and
    // to the reference's lines it touches, so that no line is read in
    // pieces. Disjoint.
    std::vector<QRect> regions;
    // The reference's lines that hold, by index, with how far each moved
    // (content scrolled up or down; 0 for most).
    std::vector<std::pair<std::size_t, int>> kept;
    // Pixels the content moved by, upwards (negative: downwards); 0 when nothing moved.
    int shift = 0;
    // Read whole instead: the reference does not fit (another size or
    // polarity), or most of the frame changed.
    bool whole = false;
    // The marks of text inside the regions (what reading them costs goes by it).
    std::int64_t marks = 0;
};

// Pixels count as changed when their grey levels lie this far apart (JPEG's
// own noise stays below it).
inline constexpr int kTextChangeGreyLevels = 40;

// What differs between a frame and a reference, without reading anything.
ChangedText changedText(const QImage& picture, const FrameTextReference& reference);

// How much reading a change asks for: its marks of text, and a share for
// each region (a whole read counts as much as a frame full of text): the
// smaller, the better the reference.
std::int64_t readingCost(const ChangedText& change, const QSize& frame);

// What one read cost.
struct FrameReadCost {
    int regions = 0;          // regions read (a whole read counts one)
    int regionsAlike = 0;     // regions taken from another earlier read that showed them alike
    std::int64_t pixels = 0;  // pixels of the frame read
    bool whole = false;
    bool moved = false;       // the reference's lines moved with scrolled content
};

// An earlier read held by its owners.
struct FrameTextSource {
    std::shared_ptr<const QImage> picture;
    std::shared_ptr<const FrameText> text;
};

// Other earlier reads that may show a region of the frame (pixels) alike:
// a menu opened again, a page seen before. Asked for each region to read.
using OtherFrameTexts = std::function<std::vector<FrameTextSource>(const QRect& region)>;

// The text of a frame read against a reference: the reference's lines stay
// where the pictures are alike (moved along where content scrolled), and
// only the regions where they differ are read (see `changedText`); the
// whole frame is read when the reference does not fit or most of it
// changed. The same lines as a whole read where the reading of a region
// finds what the whole read finds in it. Nothing as for the whole read.
// A region that another earlier read shows alike (the same pixels, and
// lines that lie inside it) takes that read's lines instead of being read.
std::optional<FrameText> readFrameText(const QImage& picture, TextRecognizer& recognizer,
                                       const FrameTextReference& reference, FrameReadCost* cost = nullptr,
                                       const std::atomic<bool>* cancel = nullptr,
                                       const OtherFrameTexts& others = {});
// The cost of reading a change of `picture` as `readChangedText` reads it,
// parts that other reads show alike left out.
std::int64_t readingCost(const QImage& picture, const ChangedText& change, const OtherFrameTexts& others);

// The same with the change already found (`changedText` of the two).
std::optional<FrameText> readChangedText(const QImage& picture, TextRecognizer& recognizer,
                                         const FrameTextReference& reference, const ChangedText& change,
                                         FrameReadCost* cost = nullptr, const std::atomic<bool>* cancel = nullptr,
                                         const OtherFrameTexts& others = {});

} // namespace quorva
