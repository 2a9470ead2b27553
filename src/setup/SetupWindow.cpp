#include "setup/SetupWindow.h"

#include "setup/OnbIllustration.h"
#include "setup/OnbLook.h"
#include "setup/QuorvaMark.h"

#include "look/DesktopAppearance.h"
#include "look/MotionTween.h"

#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorva {

namespace {

// One capsule per screen; the current one wide and dark. The wide dot slides
// to the new screen's place over 0.25 s.
class StepDots : public QWidget {
public:
    StepDots(SetupFlow& flow, QWidget* parent)
        : QWidget(parent), flow_(flow), position_(250, QEasingCurve::InOutQuad, 0, this)
    {
        setFixedHeight(10);
        connect(&position_, &MotionTween::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void refresh()
    {
        setAccessibleName(QString::fromStdString(flow_.stepLabel()));
        setToolTip(accessibleName());
        if (!placed_ || !isVisible()) {
            position_.jumpTo(flow_.index());
            placed_ = isVisible();
        } else {
            position_.glideTo(flow_.index());
        }
        update();
    }
    double position() const { return position_.value(); }
    bool isSliding() const { return position_.isGliding(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = applicationIsDark();
        const int count = int(flow_.order().size());
        const std::vector<StepDot> dots = stepDots(count, position_.value());
        double total = 0;
        for (const StepDot& dot : dots)
            total += dot.width;
        total += std::max(0, count - 1) * 8;
        double x = width() / 2.0 - total / 2;
        const QColor ink = OnbPalette::ink.resolve(dark);
        const QColor border = OnbPalette::border.resolve(dark);
        for (const StepDot& dot : dots) {
            const double t = dot.current;
            const QColor colour = QColor::fromRgbF(float(border.redF() + (ink.redF() - border.redF()) * t),
                                                   float(border.greenF() + (ink.greenF() - border.greenF()) * t),
                                                   float(border.blueF() + (ink.blueF() - border.blueF()) * t));
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(x, 1.5, dot.width, 7), 3.5, 3.5);
            x += dot.width + 8;
        }
    }

private:
    SetupFlow& flow_;
    MotionTween position_;
    bool placed_ = false;
};

// The text column as it was, fading out over the new texts while they fade in.
class TextFadeOverlay : public QWidget {
public:
    explicit TextFadeOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setPicture(const QPixmap& picture)
    {
        picture_ = picture;
        update();
    }
    void setOpacity(double opacity)
    {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1;
};

QLabel* makeLabel(QWidget* parent, const char* name, int pixelSize, QFont::Weight weight)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

std::vector<StepDot> stepDots(int count, double position)
{
    std::vector<StepDot> dots;
    for (int i = 0; i < count; ++i) {
        const double current = std::clamp(1.0 - std::abs(i - position), 0.0, 1.0);
        dots.push_back({7 + 11 * current, current});
    }
    return dots;
}

SetupWindow::SetupWindow(SetupFlow::Host host, Services services, QWidget* parent)
    : QWidget(parent), flow_(std::move(host)), services_(std::move(services))
{
    setObjectName("setup");
    setWindowTitle("Quorva Setup");
    setWindowIcon(quorvaAppIcon());
    setFixedSize(kWidth, kHeight);
    // Not resizable, no zoom or full screen: a title, minimise and close.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    {
        // Inter where installed (scripts/setup installs it), else the desktop's font.
        QFont base = font();
        base.setFamilies({"Inter", base.family()});
        setFont(base);
    }

    backdrop_ = new OnbBackdrop(this);
    backdrop_->setGeometry(rect());
    // The desktop switching between light and dark: the screen is drawn again in the other colours.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::darkChanged, this, [this] { refresh(); });

    illustration_ = new OnbIllustration(this);
    illustration_->setObjectName("setupIllustration");
    illustration_->setGeometry(0, 60, kWidth, 250);

    back_ = new OnbGhostButton("Back", 13, this);
    back_->setObjectName("setupBack");
    back_->adjustSize();
    back_->move(kWidth - 16 - back_->width(), 12);
    connect(back_, &QPushButton::clicked, this, [this] { flow_.goBack(); });

    auto* column = new QWidget(this);
    column_ = column;
    column->setGeometry(64, 350, kWidth - 128, kHeight - 350 - 42);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    eyebrow_ = makeLabel(column, "setupEyebrow", 14, QFont::DemiBold);
    eyebrow_->setFixedHeight(18);
    title_ = makeLabel(column, "setupTitle", 30, QFont::Bold);
    {
        QFont f = title_->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
        title_->setFont(f);
        title_->setAccessibleDescription("heading");
        title_->setWordWrap(true);
    }
    body_ = makeLabel(column, "setupBody", 16, QFont::Normal);
    body_->setWordWrap(true);
    body_->setMaximumWidth(450);
    buttons_ = new QWidget(column);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    primary_ = new OnbPrimaryButton("Continue", buttons_);
    primary_->setObjectName("setupPrimary");
    primary_->setDefault(true);
    relaunch_ = new OnbGhostButton("Relaunch Quorva", 15, buttons_);
    relaunch_->setObjectName("setupRelaunch");
    retry_ = new OnbGhostButton("Try again", 15, buttons_);
    retry_->setObjectName("setupRetry");
    granted_ = makeLabel(buttons_, "setupGranted", 14, QFont::DemiBold);
    granted_->setFixedHeight(30);
    granted_->setContentsMargins(12, 0, 12, 0);
    row->addWidget(primary_);
    row->addWidget(granted_);
    row->addWidget(relaunch_);
    row->addWidget(retry_);
    row->addStretch(1);
    finding_ = makeLabel(column, "setupFinding", 13, QFont::Normal);
    finding_->setWordWrap(true);
    hint_ = makeLabel(column, "setupHint", 13, QFont::Normal);
    hint_->setWordWrap(true);
    layout->addWidget(eyebrow_);
    layout->addSpacing(6);
    layout->addWidget(title_);
    layout->addSpacing(10);
    layout->addWidget(body_);
    layout->addSpacing(26);
    layout->addWidget(buttons_);
    layout->addSpacing(12);
    layout->addWidget(hint_);
    layout->addSpacing(6);
    layout->addWidget(finding_);
    layout->addStretch(1);

    textFade_ = new TextFadeOverlay(this);
    textFade_->setGeometry(column->geometry());
    textTween_ = new MotionTween(200, QEasingCurve::InOutQuad, 1, this);
    connect(textTween_, &MotionTween::valueChanged, this, [this](double shown) {
        static_cast<TextFadeOverlay*>(textFade_)->setOpacity(1 - shown);
        if (shown >= 1) {
            textFade_->hide();
            column_->setGraphicsEffect(nullptr);
            return;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(column_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(column_);
            column_->setGraphicsEffect(effect);
        }
        effect->setOpacity(shown);
    });

    dots_ = new StepDots(flow_, this);
    dots_->setObjectName("setupDots");
    dots_->setGeometry(0, kHeight - 26 - 10, kWidth, 10);

    connect(primary_, &QPushButton::clicked, this, [this] {
        const OnboardScreen screen = flow_.current();
        if (screen.kind == OnboardScreen::Kind::permission && !flow_.isGranted(screen.permission))
            flow_.allow(screen.permission);
        else
            flow_.advance();
    });
    connect(relaunch_, &QPushButton::clicked, this, [this] { flow_.relaunch(); });
    // The stores ignore a second start while one downloads.
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (services_.ensureModels)
            services_.ensureModels();
        refresh();
    });

    flow_.onChange = [this] { screenChanged(); };

    permissionTimer_.setInterval(1000);
    connect(&permissionTimer_, &QTimer::timeout, this, [this] {
        if (services_.refreshPermissions)
            services_.refreshPermissions();
        refresh();
    });
    downloadTimer_.setInterval(500);
    connect(&downloadTimer_, &QTimer::timeout, this, &SetupWindow::watchTick);
}

SetupWindow::~SetupWindow()
{
    flow_.onChange = nullptr;
    stopWatching();
}

void SetupWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (services_.refreshPermissions)
        services_.refreshPermissions();
    flow_.pickStartScreen();
    permissionTimer_.start();
    refresh();
}

void SetupWindow::hideEvent(QHideEvent* event)
{
    shownScreen_.reset();
    permissionTimer_.stop();
    stopWatching();
    QWidget::hideEvent(event);
}

void SetupWindow::mousePressEvent(QMouseEvent* event)
{
    // The window moves when its background is dragged.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SetupWindow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && primary_->isVisible()) {
        primary_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupWindow::fadeText()
{
    // The texts as they stand fade out over the new ones fading in, 0.2 s
    // eased in and out. A change during a fade starts from the texts shown.
    textTween_->jumpTo(1);
    if (motionReduced())
        return;
    static_cast<TextFadeOverlay*>(textFade_)->setPicture(column_->grab());
    textFade_->setGeometry(column_->geometry());
    textFade_->show();
    textFade_->raise();
    textTween_->glide(0, 1);
}

bool SetupWindow::isFadingText() const
{
    return textTween_->isGliding();
}

double SetupWindow::textOpacity() const
{
    return textTween_->value();
}

double SetupWindow::dotPosition() const
{
    return static_cast<const StepDots*>(dots_)->position();
}

bool SetupWindow::isMoving() const
{
    return isFadingText() || static_cast<const StepDots*>(dots_)->isSliding() || primary_->isFading();
}

bool SetupWindow::isWatchingDownloads() const
{
    return downloadTimer_.isActive();
}

void SetupWindow::screenChanged()
{
    const bool onModels = flow_.current().kind == OnboardScreen::Kind::resources;
    if (onModels && !watcher_ && isVisible()) {
        flow_.resourcesShown();
        watcher_ = std::make_unique<DownloadWatcher>(DownloadWatcher::Models{services_.speechBusy, services_.ensureModels});
        watchTick();
    } else if (!onModels) {
        stopWatching();
    }
    refresh();
}

void SetupWindow::watchTick()
{
    if (!watcher_)
        return;
    if (watcher_->tick()) {
        if (!downloadTimer_.isActive())
            downloadTimer_.start();
    } else {
        downloadTimer_.stop();
    }
    refresh();
}

void SetupWindow::stopWatching()
{
    downloadTimer_.stop();
    if (watcher_) {
        watcher_->stop();
        watcher_.reset();
    }
}

void SetupWindow::refresh()
{
    const bool dark = applicationIsDark();
    const SetupScreenContent c = flow_.content();
    const OnboardScreen screen = flow_.current();
    if (screen.kind == OnboardScreen::Kind::resources && !watcher_ && isVisible()) {
        // The models screen came up (also as the start screen).
        screenChanged();
        return;
    }
    backdrop_->setIndex(flow_.index());
    if (isVisible()) {
        // Only a change on screen fades; the first screen shown is just there.
        if (shownScreen_ && !(*shownScreen_ == screen))
            fadeText();
        shownScreen_ = screen;
    }
    const bool granted = screen.kind == OnboardScreen::Kind::permission && flow_.isGranted(screen.permission);
    illustration_->show(screen, granted, flow_.resources());
    back_->setVisible(c.showsBack);
    eyebrow_->setText(QString::fromStdString(c.eyebrow));
    setColor(eyebrow_, OnbPalette::secondaryText.resolve(dark));
    title_->setText(QString::fromStdString(c.title));
    setColor(title_, OnbPalette::ink.resolve(dark));
    body_->setText(QString::fromStdString(c.body));
    setColor(body_, OnbPalette::body.resolve(dark));
    primary_->setText(QString::fromStdString(c.primary));
    primary_->setVisible(!c.primary.empty());
    primary_->updateGeometry();
    relaunch_->setVisible(c.showsRelaunch);
    retry_->setVisible(c.showsRetry);
    granted_->setVisible(!c.grantedLabel.empty());
    granted_->setText(QString::fromStdString("✓  " + c.grantedLabel));
    {
        const QColor green = OnbPalette::green.resolve(dark);
        QColor wash = green;
        wash.setAlphaF(0.12f);
        granted_->setStyleSheet(QString("QLabel { color: %1; background: %2; border-radius: 15px; }")
                                    .arg(green.name(), wash.name(QColor::HexArgb)));
    }
    hint_->setText(QString::fromStdString(c.hint));
    setColor(hint_, OnbPalette::hint.resolve(dark));
    finding_->setText(QString::fromStdString(c.finding));
    finding_->setVisible(!c.finding.empty());
    setColor(finding_, granted ? OnbPalette::green.resolve(dark) : OnbPalette::secondaryText.resolve(dark));
    static_cast<StepDots*>(dots_)->refresh();
}

} // namespace quorva
