#pragma once

#include "generation/TextRecognizer.h"
#include "model/NormalizedRect.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// Text read from a screenshot, at most 48 characters, with the box of the
// line or word it came from (unit square of the whole picture, not padded).
struct RecognizedLabel {
    std::string text;
    NormalizedRect rect;

    friend bool operator==(const RecognizedLabel&, const RecognizedLabel&) = default;
};

// The label nearest to a point of the unit square, read from a region round
// it; none when nothing readable lies near enough.
std::optional<RecognizedLabel> recognizeLabels(const QImage& picture, double x, double y);
std::optional<RecognizedLabel> recognizeLabels(const QImage& picture, double x, double y,
                                               TextRecognizer& recognizer);

// The name shown where a click landed, read off the frame before the click.
// With the frame of the control clicked (a button, a link, a list item), the
// text inside it: the line under the point, else its first readable line.
// Otherwise only the line under the point (for a line of 41 or more
// characters, its word under the point), within a quarter of the line's
// height (at most 6 pixels); never the nearest text beside the point, which
// may be a neighbouring field's. A text cursor's bar ("|") at either end is
// dropped. None when nothing readable lies there.
std::optional<RecognizedLabel> labelAtClick(const QImage& picture, double x, double y,
                                            const std::optional<NormalizedRect>& control);
std::optional<RecognizedLabel> labelAtClick(const QImage& picture, double x, double y,
                                            const std::optional<NormalizedRect>& control,
                                            TextRecognizer& recognizer);

// A box of one colour round a point, drawn behind text (a selected name,
// a coloured button, a highlighted row), with that colour; pixels of
// `picture`. None when the point lies on the window's own background (the
// colour reaches across most of the region searched) or on no plain colour.
struct ColouredBox {
    QRect box;
    QRgb colour = 0;
};
std::optional<ColouredBox> colouredBoxAround(const QImage& picture, const QPoint& point, const QRect& within);

// A picture as dark text on white, whatever the text's own colours: each
// pixel as dark as it stands apart from `background` (light text on a dark
// or coloured box reads as well as dark text on a light one).
QImage textAgainst(const QImage& picture, QRgb background);

// The lines recognised in `picture` (boxes in its pixels), each cut where a
// rule drawn across it divides two of its words: the edge of a list or box
// drawn over the line, a column's border. The recogniser joins what lies
// on one row: an open list's option with the words its window half covers.
std::vector<RecognizedLine> splitAtRules(const std::vector<RecognizedLine>& lines, const QImage& picture);

// The lines without the characters read off an icon at either end (a
// button's stock picture beside its caption reads as "ZI" before "OK"):
// characters at an end all taller than every one of the rest, or one whose
// strokes in `picture` (the recognised picture, boxes in its pixels) are
// mostly of a strong colour, are a picture's. Each line keeps its box: the
// picture is part of what the line names.
std::vector<RecognizedLine> withoutIcons(const std::vector<RecognizedLine>& lines, const QImage& picture);

// The search of `labelAtClick` over lines recognised in `region` (boxes in
// pixels of the region) of a width x height picture.
std::optional<RecognizedLabel> labelUnderPoint(const std::vector<RecognizedLine>& lines, const QRect& region,
                                               const QPointF& point, int width, int height);

// A label read off the screen without a text cursor's bar at its ends
// ("your name|" gives "your name"), cleaned as `cleanRecognizedLabel` does;
// none when a bar is left inside or fewer than 2 characters remain.
std::optional<std::string> cleanClickedLabel(const std::string& text);

// The first readable text, left to right, inside a rectangle of the unit
// square, cleaned and cut to 48 characters; none when the rectangle is too
// small or nothing readable is found.
std::optional<std::string> textInRect(const QImage& picture, const NormalizedRect& rect);
std::optional<std::string> textInRect(const QImage& picture, const NormalizedRect& rect, TextRecognizer& recognizer);

// The pixel region round a point (pixels of a width x height picture) that
// the label search reads: at least 24 % of the width or 420 pixels by 8 % of
// the height or 140 pixels, cut by the picture's edges; empty when nothing is left.
QRect labelSearchRegion(int width, int height, const QPointF& point);

// The label search over recognised lines (boxes in pixels of `region`, a
// region of a width x height picture): the line, or for lines of 41 or more
// characters its word, nearest to the point and within max(24, 2 % of the
// width) pixels, cleaned; the earlier line wins a tie.
std::optional<RecognizedLabel> nearestLabel(const std::vector<RecognizedLine>& lines, const QRect& region,
                                            const QPointF& point, int width, int height);

// A recognised label: trimmed of white space and punctuation, without a
// trailing close mark (" x", " X", " ×"), cut to 48 characters; none when
// fewer than 2 characters are left, or when it reads as no words (no two
// letters or digits side by side, or more other marks than letters and
// digits: a title bar's buttons read as "=o").
std::optional<std::string> cleanRecognizedLabel(const std::string& text);

// A short word in capitals as it shows: the engine reads its O as a zero
// ("0K", most often where a mnemonic's line runs under it) or a capital
// shaped like its small letter in the small form ("oK"). Other words, and
// words holding other digits ("H2O", "Win10"), are left as read.
std::string withCapitalsAsShown(const std::string& text);

// The first line, leftmost first, that cleans to at least 2 characters, cut
// to 48; none when no line does.
std::optional<std::string> firstReadableText(std::vector<RecognizedLine> lines);

// A recognised line without list bullets, check marks and list numbers in front.
std::string cleanRecognizedLine(const std::string& line);

// Distance in pixels from a point to a rectangle; 0 inside or on the edge.
double pointDistance(const QRectF& rect, const QPointF& point);

// A box of a recognised crop (pixels of the crop, top left) in the unit
// square of the whole picture.
NormalizedRect normalizedBox(const QRectF& boxInCrop, const QRectF& crop, int pictureWidth, int pictureHeight);

} // namespace quorva
