#pragma once

// The drawn scene above each setup screen's title: the mark (welcome), a
// window with a recording badge (screen), a dialog being clicked with the
// step it becomes (accessibility), a microphone with live sound bars, the
// two model downloads, and a check mark (ready). Drawn with QPainter; the
// badge dot pulses and the bars wave unless motion is reduced.

#include "setup/ResourcesProgress.h"
#include "setup/SetupFlow.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace quorva {

// The base heights of the thirteen sound bars.
const std::vector<double>& micBarHeights();
// Bar `i`'s height at `t` seconds: between 55 % and 100 % of its base; the
// base itself with reduced motion.
double micBarHeight(int i, double base, double t, bool reduceMotion);
// "Ready", "0.3 of 0.6 GB" or "0.6 GB".
std::string modelRowStatus(bool ready, double fraction, double sizeGB);

class OnbIllustration : public QWidget {
public:
    explicit OnbIllustration(QWidget* parent = nullptr);

    void show(const OnboardScreen& screen, bool granted, const ResourcesProgress& progress);
    // Motion stops (the desktop asked for less motion, or a test wants still pictures).
    static void setReduceMotion(bool on);
    static bool reduceMotion();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintWelcome(QPainter& p, bool dark);
    void paintDone(QPainter& p, bool dark);
    void paintScreen(QPainter& p, bool dark);
    void paintAccess(QPainter& p, bool dark);
    void paintMic(QPainter& p, bool dark);
    void paintModels(QPainter& p, bool dark);

    OnboardScreen screen_;
    bool granted_ = false;
    ResourcesProgress progress_;
    QTimer frames_;
    // Each new screen's scene rises 8 points while fading in.
    QVariantAnimation entrance_;
    double entered_ = 1;
    QElapsedTimer clock_;
};

} // namespace quorva
