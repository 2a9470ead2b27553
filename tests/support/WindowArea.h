#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace quorva::test {

// Where an X window's own area lies on the screen and how big it is, by
// xwininfo; none when the window can't be read. (xdotool's getwindowgeometry
// counts the offset of a window manager's frame twice for a window it
// decorates.)
std::optional<QRect> windowArea(const QString& window);

} // namespace quorva::test
