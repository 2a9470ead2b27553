#include "pins/ScreenPixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quorva {

QRect logicalFromNative(const QRect& native, const std::vector<ScreenScale>& screens)
{
    const QPoint centre = native.center();
    for (const ScreenScale& screen : screens) {
        if (screen.ratio <= 0)
            continue;
        const QSize nativeSize(static_cast<int>(std::lround(screen.logicalSize.width() * screen.ratio)),
                               static_cast<int>(std::lround(screen.logicalSize.height() * screen.ratio)));
        const QRect nativeArea(screen.origin, nativeSize);
        if (!nativeArea.contains(centre))
            continue;
        const auto scaled = [&](int value) { return static_cast<int>(std::lround(value / screen.ratio)); };
        const QPoint offset = native.topLeft() - screen.origin;
        return QRect(screen.origin + QPoint(scaled(offset.x()), scaled(offset.y())),
                     QSize(scaled(native.width()), scaled(native.height())));
    }
    return native;
}

QRect logicalFromNative(const QRect& native)
{
    std::vector<ScreenScale> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry().topLeft(), screen->geometry().size(), screen->devicePixelRatio()});
    return logicalFromNative(native, screens);
}

} // namespace quorva
