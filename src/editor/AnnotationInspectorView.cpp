#include "editor/AnnotationInspectorView.h"

#include "look/SharedLook.h"
#include "look/ToggleSwitch.h"

#include "annotations/AnnotationTools.h"
#include "document/UserAnnotationDrawing.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quorva {

AnnotationInspectorView::AnnotationInspectorView(GuideDocument* document, AnnotationToolState* tools,
                                                 QUndoStack* undoStack, QWidget* parent)
    : QWidget(parent), model_(document, tools, undoStack), tools_(tools)
{
    setObjectName("annotationInspector");
    setLookStyleSheet(this, "#annotationInspector{background:palette(base);border:1px solid @hairline;border-radius:10px;}");
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* headerRow = new QHBoxLayout;
    header_ = new QLabel(this);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    auto* remove = new QToolButton(this);
    remove->setObjectName("inspectorDelete");
    remove->setText(QString::fromUtf8("\u2715"));
    remove->setToolTip("Delete");
    remove->setAccessibleName("Delete drawing");
    remove->setAutoRaise(true);
    connect(remove, &QToolButton::clicked, this, [this] { model_.deleteSelectedDrawing(); });
    headerRow->addWidget(header_);
    headerRow->addStretch();
    headerRow->addWidget(remove);
    column->addLayout(headerRow);

    swatches_ = new QWidget(this);
    auto* swatchRow = new QHBoxLayout(swatches_);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(6);
    for (auto color : AnnotationInspectorModel::swatchColors()) {
        auto* swatch = new QToolButton(swatches_);
        swatch->setToolTip(AnnotationInspectorModel::colorName(color));
        swatch->setAccessibleName(AnnotationInspectorModel::colorName(color));
        swatch->setFixedSize(24, 24);
        swatch->setCheckable(true);
        const QColor c = toQColor(rgb(color));
        setLookStyleSheet(swatch, QString("QToolButton{background:%1;border:1px solid rgba(0,0,0,40);border-radius:12px;}"
                                      "QToolButton:checked{border:2px solid palette(highlight);}")
                                  .arg(c.name()));
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            model_.chooseColor(color);
            refresh();
        });
        swatchButtons_.push_back(swatch);
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch();
    column->addWidget(swatches_);

    sliderRow_ = new QWidget(this);
    auto* sliderLayout = new QHBoxLayout(sliderRow_);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLayout->setSpacing(8);
    sliderLabel_ = new QLabel(sliderRow_);
    sliderLabel_->setFixedWidth(62);
    slider_ = new QSlider(Qt::Horizontal, sliderRow_);
    slider_->setObjectName("inspectorSlider");
    sliderValue_ = new QLabel(sliderRow_);
    sliderValue_->setFixedWidth(28);
    sliderValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderLayout->addWidget(sliderLabel_);
    sliderLayout->addWidget(slider_, 1);
    sliderLayout->addWidget(sliderValue_);
    column->addWidget(sliderRow_);
    // The slider works in steps: value = min + position × step.
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        if (sliderSpec_)
            model_.sliderEditingChanged(true, sliderSpec_->label);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (sliderSpec_)
            model_.sliderEditingChanged(false, sliderSpec_->label);
        refresh();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (refreshing_ || !sliderSpec_)
            return;
        model_.setSliderValue(*sliderSpec_, sliderSpec_->min + position * sliderSpec_->step);
        sliderValue_->setText(QString::asprintf(sliderSpec_->format, model_.sliderValue(*sliderSpec_)));
    });

    styleRow_ = new QWidget(this);
    auto* styleLayout = new QHBoxLayout(styleRow_);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    auto* styleLabel = new QLabel("Style", styleRow_);
    styleLabel->setFixedWidth(62);
    style_ = new QComboBox(styleRow_);
    styleLayout->addWidget(styleLabel);
    styleLayout->addWidget(style_, 1);
    column->addWidget(styleRow_);
    connect(style_, &QComboBox::activated, this, [this](int index) {
        const auto selected = model_.selectedAnnotation();
        if (!selected)
            return;
        if (selected->kind == UserAnnotation::Kind::redact)
            model_.setHideSolid(index == 1);
        else
            model_.setTextPlain(index == 1);
        refresh();
    });
    // "Pointer", free space, a switch; the help is the whole row's.
    pointerRow_ = new QWidget(this);
    pointerRow_->setObjectName("pointerRow");
    pointerRow_->setToolTip("A tail that points at something. Drag its round handle on the screenshot to aim it.");
    auto* pointerLayout = new QHBoxLayout(pointerRow_);
    pointerLayout->setContentsMargins(0, 0, 0, 0);
    auto* pointerLabel = new QLabel("Pointer", pointerRow_);
    pointerLabel->setTextFormat(Qt::PlainText);
    pointer_ = new ToggleSwitch(pointerRow_);
    pointer_->setObjectName("pointerSwitch");
    pointer_->setAccessibleName("Pointer");
    pointerLayout->addWidget(pointerLabel);
    pointerLayout->addStretch(1);
    pointerLayout->addWidget(pointer_);
    connect(pointer_, &ToggleSwitch::clicked, this, [this](bool on) {
        model_.setPointer(on);
        refresh();
    });
    column->addWidget(pointerRow_);
    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    setLookStyleSheet(hint_, "color:@inkSecondary;");
    column->addWidget(hint_);
    connect(tools_, &AnnotationToolState::selectionChanged, this, &AnnotationInspectorView::refresh);
    refresh();
}

void AnnotationInspectorView::setStep(const Step& step)
{
    model_.setStep(step);
    refresh();
}

void AnnotationInspectorView::refresh()
{
    const auto selected = model_.selectedAnnotation();
    setVisible(selected.has_value());
    if (!selected)
        return;
    refreshing_ = true;
    using Kind = UserAnnotation::Kind;
    header_->setText(AnnotationInspectorModel::kindName(selected->kind));
    swatches_->setVisible(selected->kind != Kind::redact);
    const auto& colors = AnnotationInspectorModel::swatchColors();
    for (std::size_t i = 0; i < colors.size(); ++i)
        swatchButtons_[i]->setChecked(model_.isCurrentSwatch(colors[i]));
    sliderSpec_ = AnnotationInspectorModel::slider(selected->kind);
    sliderRow_->setVisible(sliderSpec_.has_value());
    if (sliderSpec_) {
        sliderLabel_->setText(sliderSpec_->label);
        slider_->setRange(0, int(std::lround((sliderSpec_->max - sliderSpec_->min) / sliderSpec_->step)));
        const double value = model_.sliderValue(*sliderSpec_);
        slider_->setValue(int(std::lround((value - sliderSpec_->min) / sliderSpec_->step)));
        sliderValue_->setText(QString::asprintf(sliderSpec_->format, value));
    }
    const bool text = selected->kind == Kind::text;
    const bool hide = selected->kind == Kind::redact;
    styleRow_->setVisible(text || hide);
    style_->clear();
    if (text) {
        style_->addItems({"Label", "Plain"});
        style_->setCurrentIndex(model_.textPlain() ? 1 : 0);
    } else if (hide) {
        style_->addItems({"Pixelate", "Solid"});
        style_->setCurrentIndex(model_.hideSolid() ? 1 : 0);
    }
    pointerRow_->setVisible(text);
    pointer_->setChecked(model_.pointer());
    hint_->setVisible(text || hide);
    hint_->setText(text ? "Double-click the text on the screenshot to change it."
                        : hide ? AnnotationInspectorModel::hideExplanation(*selected) : QString());
    refreshing_ = false;
}

} // namespace quorva
