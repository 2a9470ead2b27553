#pragma once

// The whole guide as a reader sees it: title, then each step with its number,
// title, description and rendered picture. Clicking a step selects it in the
// editor behind. Pictures are rendered only for the steps in view (and a
// screen either side); those scrolled further away are let go, so a long
// guide holds a few pictures, not all. The preview follows the guide's
// changes while it is open.

#include <QPointer>
#include <QScrollArea>

#include <vector>

class QTimer;

namespace quorva {

class GuideDocument;
class StepPictureView;
class UserDefaults;

class GuidePreview : public QScrollArea {
    Q_OBJECT

public:
    // The backdrop settings ("editor.background", "editor.backgroundStyle",
    // "editor.backgroundPadding", "editor.backgroundPalette") come from `defaults`.
    GuidePreview(GuideDocument* document, const UserDefaults& defaults, QWidget* parent = nullptr);

    // Asks the pictures near the view to render and lets the far ones go
    // (normally done after every scroll, resize or show).
    void refreshPictures();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    QPointer<GuideDocument> document_;
    const UserDefaults& defaults_;
    std::vector<QPointer<StepPictureView>> pictures_;
    QTimer* refresh_;
    QTimer* rebuild_;
};

} // namespace quorva
