#pragma once

// The first-run setup window: six screens (welcome, three permissions, the
// model downloads, ready) over the moving backdrop, each with its drawn
// illustration, texts, buttons, hint and step dots. The walk itself is
// SetupFlow; this window draws it, asks for a permission refresh every
// second and watches the downloads while the models screen shows.

#include "setup/SetupFlow.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace quorva {

class DownloadWatcher;
class MotionTween;
class OnbBackdrop;
class OnbGhostButton;
class OnbIllustration;
class OnbPrimaryButton;

// The step dots drawn with the wide dot at `position` (a screen's index, or
// between two while it slides): each dot's width, from 7 to 18 points, and
// how much it is the current one (0 to 1, its colour from border to ink).
struct StepDot {
    double width = 7;
    double current = 0;
    bool operator==(const StepDot&) const = default;
};
std::vector<StepDot> stepDots(int count, double position);

class SetupWindow : public QWidget {
public:
    static constexpr int kWidth = 600, kHeight = 660;

    struct Services {
        // Reads the permissions again (the window's one-second refresh).
        std::function<void()> refreshPermissions;
        std::function<bool()> speechBusy;
        // Makes sure of the speech model, then of the language model.
        std::function<void()> ensureModels;
    };

    SetupWindow(SetupFlow::Host host, Services services, QWidget* parent = nullptr);
    ~SetupWindow() override;

    SetupFlow& flow() { return flow_; }
    // Draws the current screen again (the permissions or downloads moved).
    void refresh();
    bool isWatchingDownloads() const;
    // The motion of a screen change: the texts' fade (1 when the new texts
    // show fully), the dots' position and whether anything still moves.
    bool isFadingText() const;
    double textOpacity() const;
    double dotPosition() const;
    bool isMoving() const;
    OnbPrimaryButton* primaryButton() const { return primary_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void screenChanged();
    void watchTick();
    void stopWatching();
    void fadeText();

    SetupFlow flow_;
    Services services_;
    OnbBackdrop* backdrop_ = nullptr;
    OnbIllustration* illustration_ = nullptr;
    OnbGhostButton* back_ = nullptr;
    QLabel* eyebrow_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QWidget* buttons_ = nullptr;
    OnbPrimaryButton* primary_ = nullptr;
    OnbGhostButton* relaunch_ = nullptr;
    OnbGhostButton* retry_ = nullptr;
    QLabel* granted_ = nullptr;
    QLabel* finding_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* dots_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* textFade_ = nullptr;
    MotionTween* textTween_ = nullptr;
    std::optional<OnboardScreen> shownScreen_;
    QTimer permissionTimer_;
    QTimer downloadTimer_;
    std::unique_ptr<DownloadWatcher> watcher_;
};

} // namespace quorva
