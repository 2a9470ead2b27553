#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace quorva {

// Element frames, the pointer and the pick point come in the X server's
// pixels; Qt places windows in device-independent pixels, which differ from
// them on a scaled desktop. Qt keeps each screen's top-left corner where the
// server has it and divides the rest by the screen's pixel ratio.
struct ScreenScale {
    QPoint origin;     // the same in both spaces
    QSize logicalSize; // in device-independent pixels
    double ratio = 1.0;
};

// `native` in device-independent pixels, by the screen that holds its centre
// (unchanged when no screen does).
QRect logicalFromNative(const QRect& native, const std::vector<ScreenScale>& screens);
// The same over the application's screens.
QRect logicalFromNative(const QRect& native);

} // namespace quorva
