#pragma once

// Whether two recorded pictures show the same thing at one place: a sign-in
// field seen on one frame is hidden on another only while that frame still
// shows it there, and a hidden area is carried to every frame that still
// shows, under it, what it hides.

#include "model/NormalizedRect.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace quorva {

// The pixels of a unit-square rectangle on a picture of `width` x `height`,
// clipped to the picture; empty when nothing of it lies on the picture.
QRect pixelBox(const NormalizedRect& rect, int width, int height);

// Whether `later` still shows the outline `seen` shows round `box` (a field's
// border, a label beside it): what happens inside the box (typing, a caret,
// a focus ring drawn round it) does not matter, a page or window that took
// its place does. True when `seen` shows no outline there to tell by, or
// when the pictures differ in size: a field is then kept hidden.
bool outlineStillShown(const QImage& seen, const QImage& later, const NormalizedRect& box);
// How many rows from the top of a picture `height` rows high
// `outlineStillShown` looks at for `box`: none below them.
int rowsOutlineLooksAt(const NormalizedRect& box, int height);

// What one picture shows inside a box, as marks on its background: text,
// lines, pictures. Compared with the same box of other pictures of the
// same size.
class ShownContent {
public:
    ShownContent() = default;
    ShownContent(const QImage& picture, const QRect& box);

    const QRect& box() const { return box_; }
    bool isEmpty() const { return marks_ == 0; }

    // Whether `picture` shows, in the box, what this content shows or part
    // of it (a word still being typed, a selected word drawn light on dark):
    // marks are there, and nearly all of them lie where this content has
    // marks. A picture of another size, or with nothing marked in the box,
    // shows none of it.
    bool shownIn(const QImage& picture) const;

private:
    QRect box_;
    int width_ = 0;  // of the picture it was read from
    int height_ = 0;
    std::vector<unsigned char> near_; // by pixel of the box: a mark lies within a pixel of it
    int marks_ = 0;
};

} // namespace quorva
