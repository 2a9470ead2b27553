#pragma once

#include "generation/TextRecognizer.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace quorva {

// The recognition engine reads password bullets as letters ("eeee",
// "0000"), so each line read off a frame is also checked by shape: a line
// whose marks are at least four solid round dots of one size, side by side
// on one level at even spaces, with at most two other marks beside them,
// is a masked password and becomes that many bullets ("•"), without
// character boxes. `grey` is the whole picture in 8-bit grey; line boxes
// are in its pixels.
void writeBulletRows(std::vector<RecognizedLine>& lines, const QImage& grey);

// The recogniser may miss a row of password dots altogether (a field alone
// in a region, with no text beside it to size it by): inside `area`, the
// rows of marks that no line read holds and that are password dots by shape
// are added as lines of that many bullets.
void addUnreadBulletRows(std::vector<RecognizedLine>& lines, const QImage& grey, const QRect& area);

// The recogniser may read a row of password dots into one line with the
// text beside it (a field's label, "Password [eeeeeeee"): inside every line
// that is not bullets already, each run of at least four password dots by
// shape, with no other mark between two of them, is added as a line of that
// many bullets.
void addBulletRowsInsideLines(std::vector<RecognizedLine>& lines, const QImage& grey);

// The marks that could be text inside a window of the picture (grey, 8
// bits): connected runs of contrast edges (steps of 32 grey levels or more
// between neighbouring pixels) 3 to `tallest` pixels high; rules, borders
// and panels are thinner or taller. Boxes in pixels of the picture.
std::vector<QRect> textSizedMarks(const QImage& grey, const QRect& window, int tallest = 48);

} // namespace quorva
