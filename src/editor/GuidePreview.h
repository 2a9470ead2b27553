#pragma once

// The whole guide as a reader sees it: title, then each step with its number,
// title, description and rendered picture. Clicking a step selects it in the
// editor behind.

#include <QPointer>
#include <QScrollArea>

namespace quorva {

class GuideDocument;

class GuidePreview : public QScrollArea {
    Q_OBJECT

public:
    explicit GuidePreview(GuideDocument* document, QWidget* parent = nullptr);

private:
    QPointer<GuideDocument> document_;
};

} // namespace quorva
