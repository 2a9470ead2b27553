#pragma once

// An element read for pinning: what identifies it, where it is, and how it
// is called in the interface.

#include "pins/GuidePin.h"

#include <QRect>

#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

struct CapturedElement {
    ElementFingerprint element;
    PinPage page;
    std::optional<AppContext> app;
    std::optional<ElementPlacement> placement;
    PinStrength strength = PinStrength::weak;
    QRect screenFrame; // global display coordinates, top-left origin
    std::string summary;
};

// Why a picked element could not be read; what() is the sentence the user reads.
class PageCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorva
