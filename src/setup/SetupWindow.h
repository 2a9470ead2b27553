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

class QHBoxLayout;
class QLabel;

namespace quorva {

class DownloadWatcher;
class OnbBackdrop;
class OnbGhostButton;
class OnbIllustration;
class OnbPrimaryButton;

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

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void screenChanged();
    void watchTick();
    void stopWatching();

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
    QTimer permissionTimer_;
    QTimer downloadTimer_;
    std::unique_ptr<DownloadWatcher> watcher_;
};

} // namespace quorva
