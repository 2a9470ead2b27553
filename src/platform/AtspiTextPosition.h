#pragma once

// The element of a page whose text lies at a point, found through the text
// of the page rather than the boxes of its elements: the text interface's
// offset at the point, the link or element that the character at that
// offset stands for, and so on down while there is one. A toolkit's hit
// test and a walk of the boxes both miss what lies outside its parents'
// boxes, or lets clicks through; the text does not.

#include <functional>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _GError GError;

namespace quorva {

// The deepest element below `container` that holds the text at the point
// (x, y) of the coordinates the container answers in, and whose box holds
// the point; a new reference, or null when there is none (the point is on
// no text, or on the container's own text). `failed` is handed the error of
// each call that failed, and frees it.
AtspiAccessible* elementAtTextPosition(AtspiAccessible* container, int x, int y,
                                       const std::function<void(GError*)>& failed);

} // namespace quorva
