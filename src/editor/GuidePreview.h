#pragma once

// The whole guide as a reader sees it: title, then each step with its number,
// title, description and rendered picture. Clicking a step selects it in the
// editor behind.

#include <QPointer>
#include <QScrollArea>

namespace quorva {

class GuideDocument;
class UserDefaults;

class GuidePreview : public QScrollArea {
    Q_OBJECT

public:
    // The backdrop settings ("editor.background", "editor.backgroundStyle",
    // "editor.backgroundPadding", "editor.backgroundPalette") come from `defaults`.
    GuidePreview(GuideDocument* document, const UserDefaults& defaults, QWidget* parent = nullptr);

private:
    QPointer<GuideDocument> document_;
};

} // namespace quorva
