#include "capture/RecordPickerLayout.h"

#include "model/ShownKeys.h"

#include <algorithm>

namespace quorva {

double windowsAreaHeight(const RecordPickerMetrics& metrics, int windowCount)
{
    const int columns = std::max(1, metrics.columns);
    const int rows = (std::max(0, windowCount) + columns - 1) / columns;
    const int visible = std::max(1, std::min(rows, metrics.maxRows));
    const double cardHeight = metrics.windowThumbHeight + 6 + 28 + 12;
    double height = visible * cardHeight + (visible - 1) * 8 + 6;
    if (rows > metrics.maxRows)
        height += 18;
    return height;
}

PickerRect placePicker(const PickerRect& visible, double width, double height, bool anchored)
{
    width = std::min(width, visible.width - 40);
    height = std::min(height, visible.height - 40);
    const double midX = visible.x + visible.width / 2;
    double x = midX - width / 2;
    double y = anchored ? visible.y + visible.height / 2 - height / 2 : visible.y + 60;
    x = std::max(x, visible.x + 20);
    y = std::max(y, visible.y + 20);
    x = std::min(x, visible.x + visible.width - width - 20);
    y = std::min(y, visible.y + visible.height - height - 20);
    return {x, y, width, height};
}

namespace pickerText {

std::string screensCaption(int screenCount)
{
    return screenCount < 2 ? "SCREEN" : "SCREENS";
}

std::string screenTitle(int screenCount, const std::string& name)
{
    return screenCount < 2 ? std::string(entireScreen) : name;
}

std::string screenSubtitle(int screenCount)
{
    return screenCount < 2 ? std::string(everyAppAndWindow) : std::string("Entire screen · every app and window");
}

std::string screenAccessibleName(int screenCount, const std::string& name)
{
    return "Record " + (screenCount < 2 ? std::string("the entire screen") : name);
}

std::string windowAccessibleName(const std::string& app, const std::string& title)
{
    return "Record " + app + ": " + title;
}

std::string windowCount(int count)
{
    return std::to_string(count) + " open";
}

std::string footerHint(const std::string& shortcutSymbols)
{
    return "Press " + shownShortcut(shortcutSymbols) + " again to stop";
}

} // namespace pickerText
} // namespace quorva
