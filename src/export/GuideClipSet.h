#pragma once

// The open guide as a clip set: a header text, then per step its Markdown
// text and, when it has one, its rendered picture.

#include "model/ClipSet.h"

#include <QImage>

#include <optional>
#include <string>

namespace quorva {

class GuideDocument;
class UserDefaults;

// Pictures are rendered by the document's step renderer no wider than 1400
// pixels, without backdrop and with highlights. Never fails: a step whose
// picture cannot be rendered or encoded gets no picture piece. Main thread.
ClipSet guideClipSet(GuideDocument& document, bool includeImages, const UserDefaults& defaults);

// PNG bytes, or JPEG (quality 85) when the PNG fails or exceeds 8,000,000
// bytes; none when neither encoding works.
std::optional<std::string> clipPictureData(const QImage& picture);

} // namespace quorva
