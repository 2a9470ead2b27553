#include "editor/StepStage.h"

#include "look/SharedLook.h"

#include "document/Backdrop.h"
#include "document/GuideDocument.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/DictationButton.h"
#include "editor/EditorSettingsObserver.h"
#include "editor/GrowingTextField.h"
#include "editor/MagnifierLens.h"
#include "editor/PaneGeometry.h"
#include "editor/StepEdits.h"
#include "editor/StepPictureView.h"
#include "model/UserDefaults.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorva {

namespace {

QColor stageColor(Rgb24 v)
{
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

} // namespace

StepStage::StepStage(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack,
                     Dictation* dictation, const EditorHost& host, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), document_(document), tools_(tools), undoStack_(undoStack), defaults_(defaults)
{
    setObjectName("stepStage");
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QWidget(this);
    header_->setMaximumWidth(820 + 64);
    auto* head = new QVBoxLayout(header_);
    head->setContentsMargins(32, 22, 32, 0);
    head->setSpacing(2);
    title_ = new GrowingTextField(1, 2, header_);
    title_->setObjectName("stageTitle");
    title_->setPlaceholderText("Step title");
    setLookStyleSheet(title_, "QPlainTextEdit{background:transparent;font-size:20px;font-weight:700;color:@ink;}");
    head->addWidget(title_);
    // The flag's "i" in a circle is drawn: the interface font has no glyph
    // for a circled letter.
    review_ = new QWidget(header_);
    review_->setObjectName("checkThisStep");
    {
        auto* flag = new QHBoxLayout(review_);
        flag->setContentsMargins(0, 0, 0, 0);
        flag->setSpacing(4);
        auto* mark = new QLabel(review_);
        mark->setObjectName("checkThisStepIcon");
        followLook(mark, [mark] {
            const QColor orange = Palette::warning().current();
            QPixmap icon(24, 24);
            icon.setDevicePixelRatio(2);
            icon.fill(Qt::transparent);
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(orange, 1.1));
            p.drawEllipse(QRectF(0.75, 0.75, 10.5, 10.5));
            p.setPen(Qt::NoPen);
            p.setBrush(orange);
            p.drawEllipse(QRectF(5.3, 2.8, 1.4, 1.4));
            p.drawRoundedRect(QRectF(5.35, 5.0, 1.3, 4.4), 0.5, 0.5);
            p.end();
            mark->setPixmap(icon);
        });
        auto* text = new QLabel("Check this step", review_);
        text->setObjectName("checkThisStepText");
        setLookStyleSheet(text, "color:@warning;font-weight:500;font-size:11px;");
        flag->addWidget(mark);
        flag->addWidget(text);
        flag->addStretch(1);
    }
    review_->hide();
    head->addWidget(review_);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    detail_ = new GrowingTextField(1, 3, header_);
    detail_->setObjectName("stageDescription");
    detail_->setPlaceholderText("Add a description, or dictate one");
    setLookStyleSheet(detail_, "QPlainTextEdit{background:transparent;font-size:14px;color:@icon;}");
    detail_->setContentsMargins(0, 5, 0, 0);
    row->addWidget(detail_, 1);
    dictationButton_ = new DictationButton(document, dictation, undoStack, host, header_);
    row->addWidget(dictationButton_, 0, Qt::AlignTop);
    head->addLayout(row);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(header_, 1);
    headerRow->addStretch(0);
    column->addLayout(headerRow);
    column->addStretch(1);

    // Every keystroke goes into the step; no undo step of its own.
    connect(title_, &GrowingTextField::edited, this, [this](const QString& text) {
        if (document_ && step_)
            stepedit::setText(*document_, step_->id, stepedit::TextField::title, text.toStdString());
    });
    connect(detail_, &GrowingTextField::edited, this, [this](const QString& text) {
        if (document_ && step_)
            stepedit::setText(*document_, step_->id, stepedit::TextField::detail, text.toStdString());
    });

    header_->installEventFilter(this);

    // Settings may change on any thread; the stage follows on its own.
    observer_ = observeEditorSettings(defaults_, this, [this] { refreshSettings(); });
}

StepStage::~StepStage()
{
    defaults_.removeObserver(observer_);
}

void StepStage::setStep(const Step& step, int number)
{
    const bool sameStep = step_ && step_->id == step.id;
    step_ = step;
    number_ = number;
    if (!title_->hasFocus() || !sameStep)
        if (title_->text().toStdString() != step.title)
            title_->setText(QString::fromStdString(step.title));
    if (!detail_->hasFocus() || !sameStep)
        if (detail_->text().toStdString() != step.detail)
            detail_->setText(QString::fromStdString(step.detail));
    title_->setAccessibleName(QString("Step %1 title").arg(number));
    detail_->setAccessibleName(QString("Step %1 description").arg(number));
    review_->setVisible(step.reviewReason.has_value());
    review_->setToolTip(QString::fromStdString(step.reviewReason.value_or("")));
    dictationButton_->setStep(step.id);

    if (!picture_ || !sameStep) {
        delete picture_;
        lens_ = nullptr;
        picture_ = new StepPictureView(document_, step, number, 1800, background_ ? 12 : 10, this);
        picture_->setObjectName("stepPicture");
        picture_->setMinimumSize(1, 1);
        canvas_ = new AnnotationCanvasView(document_, tools_, undoStack_, picture_);
        picture_->show();
    } else {
        picture_->setStep(step, number);
    }
    canvas_->setStep(step, number);
    refreshSettings();
}

void StepStage::refreshSettings()
{
    background_ = defaults_.boolValue("editor.background").value_or(true);
    layoutPicture();
    refreshLens();
    update();
}

QRectF StepStage::areaRect() const
{
    const int top = header_->geometry().bottom() + 14;
    return QRectF(24, top, std::max(0, width() - 48), std::max(0, height() - top - 22));
}

void StepStage::layoutPicture()
{
    if (!picture_ || !step_ || !document_)
        return;
    const double pad =
        background_ ? backdropPadding(defaults_.string("editor.backgroundPadding").value_or("M")) : 0.0;
    const QRectF area = areaRect();
    const QSizeF size =
        panegeometry::stagePictureSize(*step_, document_->imagePixelSize(*step_), pad, area.size());
    const QPointF topLeft(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
    picture_->setGeometry(QRectF(topLeft, size).toAlignedRect());
    backdrop_ = background_ ? QRectF(topLeft, size).adjusted(-pad, -pad, pad, pad) : QRectF();
}

void StepStage::refreshLens()
{
    if (!picture_ || !step_)
        return;
    const bool on = defaults_.boolValue("editor.magnifier").value_or(false);
    const auto center = on ? panegeometry::lensViewCenter(*step_) : std::nullopt;
    if (!center) {
        // This may run inside the lens's own mouse handler (a drag that
        // ends off the view): it goes once that handler is done.
        if (lens_) {
            lens_->hide();
            lens_->deleteLater();
        }
        lens_ = nullptr;
        return;
    }
    if (!lens_) {
        lens_ = new MagnifierLens(picture_, document_, *step_, number_,
                                  [this](std::optional<QPointF> c, std::optional<double> custom) {
                                      applyLensChange(c, custom);
                                  });
        lens_->show();
    } else {
        lens_->setStep(*step_, number_);
    }
    lens_->setLens(*center,
                   panegeometry::Lens{panegeometry::lensDiameter("M"),
                                      defaults_.doubleValue("editor.magnifierCustom").value_or(0)},
                   2.0);
}

void StepStage::applyLensChange(std::optional<QPointF> center, std::optional<double> custom)
{
    if (center && document_ && step_)
        stepedit::moveLens(*document_, undoStack_, step_->id, *step_, center->x(), center->y());
    if (custom)
        defaults_.setDouble("editor.magnifierCustom", *custom);
}

bool StepStage::eventFilter(QObject* watched, QEvent* event)
{
    // A title or description that grows moves the picture down.
    if (watched == header_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        layoutPicture();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void StepStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPicture();
}

void StepStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), adaptiveColor(0xF2F2F4, 0x18181A).current());
    if (!picture_)
        return;
    const QRectF pic = picture_->geometry();
    // The shadow under the picture, then the backdrop around it.
    if (!backdrop_.isEmpty()) {
        const std::string style = defaults_.string("editor.backgroundStyle").value_or("lavender");
        const std::string palette = defaults_.string("editor.backgroundPalette").value_or("");
        const auto stops = backgroundGradient(style, palette);
        QLinearGradient gradient(backdrop_.topLeft(), backdrop_.bottomRight());
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.setColorAt(stops.size() == 1 ? 0.0 : double(i) / double(stops.size() - 1), stageColor(stops[i]));
        QPainterPath shape;
        shape.addRoundedRect(backdrop_, 18, 18);
        painter.fillPath(shape, gradient);
    }
    const double opacity = backdrop_.isEmpty() ? 0.16 : 0.28;
    const double radius = backdrop_.isEmpty() ? 14 : 22;
    const double down = backdrop_.isEmpty() ? 8 : 18;
    for (int i = int(radius); i > 0; i -= 2) {
        QPainterPath blur;
        blur.addRoundedRect(pic.translated(0, down).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 12 + i / 2.0,
                            12 + i / 2.0);
        painter.fillPath(blur, QColor(0, 0, 0, int(255 * opacity / radius)));
    }
}

} // namespace quorva
