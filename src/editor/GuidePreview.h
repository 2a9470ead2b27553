#pragma once

// The whole guide as a reader sees it: title, then each step with its number,
// title, description and rendered picture. Clicking a step selects it in the
// editor behind.

#include <QPointer>
#include <QScrollArea>

#include <vector>

namespace quorva {

class GuideDocument;
class StepPictureView;
class UserDefaults;

class GuidePreview : public QScrollArea {
    Q_OBJECT

public:
    // The backdrop settings ("editor.background", "editor.backgroundStyle",
    // "editor.backgroundPadding", "editor.backgroundPalette") come from `defaults`.
    // Pictures are rendered only for the steps in or near view, at most
    // `kMaxPictures` at once; the others are let go, and all of them when
    // the preview is hidden. Changes to the guide show while it is open.
    GuidePreview(GuideDocument* document, const UserDefaults& defaults, QWidget* parent = nullptr);

    static constexpr int kMaxPictures = 6;

    const std::vector<QPointer<StepPictureView>>& pictures() const { return pictures_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void rebuild();
    void scheduleShowing();
    void showVisiblePictures();
    int distanceFromView(const QWidget* widget) const;

    QPointer<GuideDocument> document_;
    const UserDefaults& defaults_;
    std::vector<QPointer<StepPictureView>> pictures_;
    bool showingScheduled_ = false;
    bool rebuildScheduled_ = false;
};

} // namespace quorva
