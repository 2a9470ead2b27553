#include "editor/DictationButton.h"

#include "model/ModelsState.h"

#include "look/DesktopAppearance.h"
#include "look/MotionTimer.h"
#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "editor/StepEdits.h"
#include "ondevice/Dictation.h"

#include <QUndoStack>

#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTimeZone>
#include <QToolButton>

#include <cmath>

namespace quorva {

namespace {

// Five bars that move with time alone, drawn over the listening capsule;
// resting while motion is reduced.
class LevelBars : public QWidget {
public:
    explicit LevelBars(QWidget* parent) : QWidget(parent)
    {
        setObjectName("dictationLevelBars");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(24, 14);
        connect(&motion_, &MotionTimer::timeout, this, [this] {
            ++ticks_;
            update();
        });
        connect(&motion_, &MotionTimer::motionSwitched, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent*) override { motion_.start(); }
    void hideEvent(QHideEvent*) override { motion_.stop(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::recordInk().current());
        const double seconds = MotionTimer::still() ? 0.0 : ticks_ * kTickMs / 1000.0;
        const auto heights = DictationButton::barHeights(seconds);
        for (int i = 0; i < 5; ++i) {
            const double h = heights[std::size_t(i)];
            painter.drawRoundedRect(QRectF(i * 5, (height() - h) / 2, 3, h), 1.5, 1.5);
        }
    }

private:
    static constexpr int kTickMs = 33;
    MotionTimer motion_{kTickMs, this};
    qint64 ticks_ = 0;
};

// The red microphone glyph.
QIcon micIcon()
{
    QPixmap pixmap(44, 44);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = Palette::recordInk().current();
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawRoundedRect(QRectF(8, 3, 6, 11), 3, 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(red, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(5.5, 6, 11, 11), 190 * 16, 160 * 16);
    painter.drawLine(QPointF(11, 17), QPointF(11, 19.5));
    return QIcon(pixmap);
}

} // namespace

DictationButton::DictationButton(GuideDocument* document, Dictation* dictation, QUndoStack* undoStack,
                                 const EditorHost& host, QWidget* parent)
    : QWidget(parent), document_(document), dictation_(dictation), undoStack_(undoStack), host_(host)
{
    setObjectName("dictationButton");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QToolButton(this);
    button_->setObjectName("dictationPress");
    button_->setAutoRaise(true);
    button_->setMinimumHeight(28);
    row->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, &DictationButton::press);
    if (dictation_)
        connect(dictation_, &Dictation::phaseChanged, this, &DictationButton::refresh);
    bars_ = new LevelBars(button_);
    bars_->move(22, 7);
    bars_->hide();
    readyPoll_.setSingleShot(true);
    readyPoll_.setInterval(2000);
    connect(&readyPoll_, &QTimer::timeout, this, &DictationButton::refresh);
    // The microphone glyph is drawn again in the new appearance's red.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::darkChanged, this, &DictationButton::refresh);
    refresh();
}

std::array<double, 5> DictationButton::barHeights(double seconds)
{
    std::array<double, 5> heights{};
    for (int i = 0; i < 5; ++i)
        heights[std::size_t(i)] = std::abs(std::sin(0.9 * i + 5 * seconds)) * 9 + 5;
    return heights;
}

void DictationButton::setStep(const Uuid& step)
{
    if (step_ == step)
        return;
    // A dictation of the earlier step goes on: its text goes to that step,
    // and this step's button waits, disabled, until it ends.
    step_ = step;
    refresh();
}

void DictationButton::press()
{
    if (!dictation_ || !step_ || !document_ || starting_)
        return;
    const auto phase = dictation_->phase();
    if (phase == Dictation::Phase::listening(*step_)) {
        const auto location = host_.speechModelLocation ? host_.speechModelLocation() : std::nullopt;
        if (!location) {
            dictation_->cancel();
            return;
        }
        const Uuid step = *step_;
        QPointer<GuideDocument> document = document_;
        const auto showAlert = host_.showAlert;
        QPointer<QUndoStack> stackGuard(undoStack_);
        dictation_->finish(*location, [document, stackGuard, step, showAlert](std::string text, std::exception_ptr error) {
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    if (showAlert)
                        showAlert("Couldn't transcribe", e.what());
                }
                return;
            }
            if (document)
                stepedit::addDictation(*document, stackGuard.data(), step, text);
        });
        return;
    }
    // Idle only: a second press while a dictation starts or runs does nothing.
    if (phase.kind != Dictation::Phase::Kind::idle || starting_)
        return;
    if (!host_.speechModelLocation || !host_.speechModelLocation())
        return;
    document_->setSelectedStepID(*step_);
    starting_ = true;
    struct Starting {
        bool& flag;
        ~Starting() { flag = false; }
    } starting{starting_};
    try {
        dictation_->start(*step_);
    } catch (const std::exception& error) {
        if (host_.showAlert)
            host_.showAlert("Couldn't start dictation", error.what());
    }
    refresh();
}

void DictationButton::refresh()
{
    const bool ready = host_.speechModelLocation && host_.speechModelLocation().has_value();
    const auto phase = dictation_ ? dictation_->phase() : Dictation::Phase::idle();
    const bool listening = step_ && phase == Dictation::Phase::listening(*step_);
    const bool transcribing = step_ && phase == Dictation::Phase::transcribing(*step_);
    if (listening) {
        button_->setIcon(QIcon());
        button_->setText(QString::fromUtf8("\u25A0            Listening\u2026 click to stop"));
        button_->setAccessibleName("Stop dictation");
        button_->setToolTip(QString());
        button_->setEnabled(true);
        setLookStyleSheet(button_, "QToolButton{color:@recordInk;font-weight:600;background:@#FBE0E2/#3A2422;"
                               "border-radius:14px;padding:0 12px 0 5px;}");
        bars_->show();
    } else if (transcribing) {
        button_->setIcon(QIcon());
        button_->setText(QString::fromUtf8("Transcribing\u2026"));
        button_->setAccessibleName("Transcribing");
        button_->setEnabled(false);
        setLookStyleSheet(button_, "QToolButton{color:#0075DE;font-weight:600;background:rgba(0,117,222,31);"
                               "border-radius:14px;padding:0 10px;}");
        bars_->hide();
    } else {
        button_->setText(QString());
        button_->setIcon(micIcon());
        button_->setAccessibleName("Dictate description");
        ModelsState models;
        models.kind = ModelsState::Kind::downloading;
        if (host_.modelsState)
            models = host_.modelsState();
        button_->setToolTip(
            QString::fromStdString(ready ? std::string("Dictate the description") : dictationWaitHelp(models)));
        button_->setEnabled(ready && dictation_ && phase.kind == Dictation::Phase::Kind::idle);
        // The model may finish downloading while the editor is open.
        if (!ready && host_.speechModelLocation && !readyPoll_.isActive())
            readyPoll_.start();
        setLookStyleSheet(button_, "QToolButton{color:@recordInk;font-weight:600;min-width:22px;}");
        bars_->hide();
    }
    update();
}

} // namespace quorva
