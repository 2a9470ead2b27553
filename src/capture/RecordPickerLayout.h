#pragma once

#include <string>

namespace quorva {

// The picker's sizes, chosen once per opening: attached to the library
// window ("anchored") or free on the pointer's screen.
struct RecordPickerMetrics {
    double width = 600;
    int columns = 4;
    double screenThumbWidth = 84;
    double screenThumbHeight = 52;
    double windowThumbHeight = 66;
    int maxRows = 2;
    double padding = 18;

    static RecordPickerMetrics anchored() { return {500, 3, 76, 48, 62, 2, 16}; }
    static RecordPickerMetrics free() { return {600, 4, 84, 52, 66, 2, 18}; }

    friend bool operator==(const RecordPickerMetrics&, const RecordPickerMetrics&) = default;
};

// The height of the window cards' scroll area for `windowCount` windows: at
// most `maxRows` rows, with 18 points of the next row peeking out below.
double windowsAreaHeight(const RecordPickerMetrics& metrics, int windowCount);

struct PickerRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const PickerRect&, const PickerRect&) = default;
};

// Where the panel goes on a screen whose usable area is `visible` (y down):
// the size cut to the area less 40 points; anchored centred, free centred
// horizontally with its top 60 points below the area's top; then kept 20
// points from every edge (the far edge wins when both cannot hold).
PickerRect placePicker(const PickerRect& visible, double width, double height, bool anchored);

// Texts of the picker.
namespace pickerText {
inline constexpr const char* heading = "What do you want to record?";
inline constexpr const char* subheading = "Recording starts as soon as you pick.";
inline constexpr const char* emptyWindows =
    "No other windows are open. Open the app you want to show, or record the entire screen.";
inline constexpr const char* entireScreen = "Entire Screen";
inline constexpr const char* everyAppAndWindow = "Every app and window";
std::string screensCaption(int screenCount);             // "SCREEN" / "SCREENS"
std::string screenTitle(int screenCount, const std::string& name);
std::string screenSubtitle(int screenCount);
std::string screenAccessibleName(int screenCount, const std::string& name);
std::string windowAccessibleName(const std::string& app, const std::string& title);
std::string windowCount(int count);                      // "3 open"
std::string footerHint(const std::string& shortcutSymbols);
} // namespace pickerText

} // namespace quorva
