// Text found on the screen as a person reads it: a screenshot read with the
// application's own text recogniser. For windows that describe nothing over
// the accessibility bus, as when the bus is switched off.
#pragma once

#include "AccessibleScreen.h"

#include "generation/TextRecognizer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <string>

namespace quorva::test {

// The box of the first place the screen shows `text` (within `within` when
// given), read now; none when it shows nowhere.
inline std::optional<ScreenBox> textOnScreen(const std::string& text, const std::optional<ScreenBox>& within = {})
{
    QScreen* screen = QGuiApplication::primaryScreen();
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    if (!screen || !recognizer)
        return std::nullopt;
    const QImage shot = screen->grabWindow(0).toImage();
    const auto lines = recognizer->recognizeFoundLines(shot);
    if (!lines)
        return std::nullopt;
    const double scale = shot.width() > 0 ? double(screen->geometry().width()) / shot.width() : 1.0;
    for (const auto& line : *lines) {
        for (auto at = line.text.find(text); at != std::string::npos; at = line.text.find(text, at + 1)) {
            const auto box = line.boxOfRange(at, at + text.size());
            if (!box)
                continue;
            const ScreenBox found{int(box->x() * scale), int(box->y() * scale), std::max(1, int(box->width() * scale)),
                                  std::max(1, int(box->height() * scale))};
            if (!within || within->holds(found))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace quorva::test
