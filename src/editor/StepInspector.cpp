#include "editor/StepInspector.h"
#include "model/WorkPool.h"

#include "look/SharedLook.h"
#include "look/ToggleSwitch.h"

#include "document/Backdrop.h"
#include "document/GuideDocument.h"
#include "editor/AnnotationInspectorView.h"
#include "editor/BackgroundPaletteDialog.h"
#include "editor/EditorSettingsObserver.h"
#include "editor/FrameDialog.h"
#include "editor/HiddenAreasPopover.h"
#include "editor/LoadedRecording.h"
#include "editor/SensitiveScan.h"
#include "editor/ZoomNavigator.h"
#include "model/UserDefaults.h"
#include "platform/ImageLoader.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

namespace quorva {

namespace {

// How far the zoom's − and + move the slider (tenths of magnification).
constexpr int kZoomButtonStep = 5;

QLabel* header(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setLookStyleSheet(label, "font-weight:600;color:@inkSecondary;margin-top:16px;margin-bottom:6px;");
    return label;
}

ToggleSwitch* switchBox(const QString& accessible, QWidget* parent)
{
    auto* box = new ToggleSwitch(parent);
    box->setAccessibleName(accessible);
    return box;
}

// A label, free space and a control; at least 26 points high.
QWidget* settingRow(const QString& label, QWidget* control, QWidget* parent, QWidget* extra = nullptr)
{
    auto* row = new QWidget(parent);
    row->setMinimumHeight(26);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    setLookStyleSheet(text, "color:@ink;");
    layout->addWidget(text);
    layout->addStretch(1);
    if (extra) {
        extra->setParent(row);
        layout->addWidget(extra);
    }
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

QColor inspectorColor(Rgb24 v)
{
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// A backdrop swatch: the gradient tile with the selection ring.
class SwatchButton : public QToolButton {
public:
    SwatchButton(std::string name, QWidget* parent) : QToolButton(parent), name_(std::move(name))
    {
        setFixedSize(38, 38);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        QString label = QString::fromStdString(name_);
        label[0] = label[0].toUpper();
        setToolTip(label);
        setAccessibleName(label);
        setObjectName(QString("swatch-%1").arg(QString::fromStdString(name_)));
    }
    void setPalette(std::string palette)
    {
        palette_ = std::move(palette);
        update();
    }
    const std::string& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(3, 3, 32, 32);
        const auto stops = backgroundGradient(name_, palette_);
        QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.setColorAt(stops.size() == 1 ? 0 : double(i) / double(stops.size() - 1), inspectorColor(stops[i]));
        QPainterPath shape;
        shape.addRoundedRect(tile, 9, 9);
        painter.fillPath(shape, gradient);
        painter.setPen(QPen(QColor(0, 0, 0, 26), 1));
        painter.drawPath(shape);
        if (isChecked()) {
            painter.setPen(QPen(QColor(0, 117, 222), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(1, 1, 36, 36), 11, 11);
        }
    }

private:
    std::string name_;
    std::string palette_;
};

} // namespace

StepInspector::StepInspector(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack,
                             UserDefaults& defaults, QWidget* parent)
    : QScrollArea(parent), document_(document), tools_(tools), undoStack_(undoStack), defaults_(defaults)
{
    setObjectName("stepInspector");
    setFixedWidth(288);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(buildContent());
    observer_ = observeEditorSettings(defaults_, this, [this] { refreshSettings(); });
}

StepInspector::~StepInspector()
{
    defaults_.removeObserver(observer_);
    delete hiddenList_.data(); // a list still open goes with the panel
}

HiddenAreasPopover* StepInspector::hiddenList() const
{
    return hiddenList_.data();
}

void StepInspector::setShowsHiddenList(bool shown)
{
    if (shown && (!step_ || hiddenAreaCount(*step_) == 0 || !hiddenCount_->isVisible()))
        shown = false;
    if (shown == showsHiddenList_)
        return;
    showsHiddenList_ = shown;
    if (!shown) {
        if (hiddenList_)
            hiddenList_->close();
        hiddenList_ = nullptr;
        return;
    }
    auto* list = new HiddenAreasPopover(hiddenAreaList(*step_), hiddenCount_);
    hiddenList_ = list;
    connect(list, &HiddenAreasPopover::closed, this, [this, list] {
        // Closed by a press outside, Esc, or the badge.
        if (hiddenList_ == list) {
            hiddenList_ = nullptr;
            showsHiddenList_ = false;
        }
    });
    list->open();
}

bool StepInspector::edit(const QString& name, const std::function<void(Step&)>& change)
{
    if (!document_ || !step_)
        return false;
    return stepedit::edit(*document_, undoStack_, step_->id, name, change);
}

QWidget* StepInspector::buildContent()
{
    auto* content = new QWidget(this);
    content->setObjectName("stepInspectorContent");
    content->setAttribute(Qt::WA_StyledBackground);
    setLookStyleSheet(content, "#stepInspectorContent{background:@inspector;}");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(0);

    place_ = new QLabel(content);
    place_->setTextFormat(Qt::PlainText);
    place_->setObjectName("stepPlace");
    setLookStyleSheet(place_, "font-weight:600;color:@inkSecondary;");
    column->addWidget(place_);
    annotations_ = new AnnotationInspectorView(document_, tools_, undoStack_, content);
    column->addWidget(annotations_);

    column->addWidget(header("Title", content));
    title_ = new QPlainTextEdit(content);
    title_->setObjectName("inspectorTitle");
    title_->setAccessibleName("Step title");
    title_->setFixedHeight(48);
    // Tab moves on, as in every other field: a tab character would reach
    // guide.md and the page's picture texts.
    title_->setTabChangesFocus(true);
    column->addWidget(title_);
    column->addWidget(header("Description", content));
    detail_ = new QPlainTextEdit(content);
    detail_->setObjectName("inspectorDescription");
    detail_->setAccessibleName("Step description");
    detail_->setPlaceholderText("Type a description");
    detail_->setFixedHeight(72);
    detail_->setTabChangesFocus(true);
    column->addWidget(detail_);
    const auto typed = [this](QPlainTextEdit* field, stepedit::TextField which) {
        connect(field, &QPlainTextEdit::textChanged, this, [this, field, which] {
            if (refreshing_ || !document_ || !step_)
                return;
            stepedit::setText(*document_, step_->id, which, field->toPlainText().toStdString());
        });
    };
    typed(title_, stepedit::TextField::title);
    typed(detail_, stepedit::TextField::detail);

    // Frame
    column->addWidget(header("Frame", content));
    frameRow_ = new QWidget(content);
    frameRow_->setObjectName("frameRow");
    frameRow_->setFixedHeight(62);
    frameRow_->setAttribute(Qt::WA_StyledBackground);
    setLookStyleSheet(frameRow_, "#frameRow{background:@surface;border:1px solid @hairline;border-radius:8px;}");
    auto* frame = new QHBoxLayout(frameRow_);
    frame->setContentsMargins(6, 6, 6, 6);
    frame->setSpacing(10);
    frameThumb_ = new QToolButton(frameRow_);
    frameThumb_->setObjectName("currentFrame");
    frameThumb_->setFixedSize(80, 50);
    frameThumb_->setIconSize(QSize(80, 50));
    frameThumb_->setAutoRaise(true);
    frameThumb_->setAccessibleName("Current frame. Choose a different frame");
    frameChange_ = new QPushButton(QString::fromUtf8("Change\u2026"), frameRow_);
    frameChange_->setObjectName("changeFrame");
    frame->addWidget(frameThumb_);
    frame->addStretch(1);
    frame->addWidget(frameChange_);
    connect(frameThumb_, &QToolButton::clicked, this, &StepInspector::openFrameDialog);
    connect(frameChange_, &QPushButton::clicked, this, &StepInspector::openFrameDialog);
    column->addWidget(frameRow_);

    // Show
    column->addWidget(header("Show", content));
    highlight_ = switchBox("Highlight", content);
    highlight_->setObjectName("showHighlight");
    column->addWidget(settingRow("Highlight", highlight_, content));
    keyCaps_ = switchBox("Key caps", content);
    keyCapsRow_ = settingRow("Key caps", keyCaps_, content);
    column->addWidget(keyCapsRow_);
    stepLabel_ = switchBox("Step label", content);
    stepLabel_->setObjectName("showStepLabel");
    stepLabelRow_ = settingRow("Step label", stepLabel_, content);
    column->addWidget(stepLabelRow_);
    resetHighlight_ = new QPushButton("Reset highlight to automatic", content);
    resetHighlight_->setFlat(true);
    setLookStyleSheet(resetHighlight_, "QPushButton{color:#0075DE;border:none;text-align:left;margin-top:4px;}");
    resetHighlight_->setToolTip("Removes the edited box, label and number and draws the automatic ones again.");
    column->addWidget(resetHighlight_);
    const auto showSwitch = [this](ToggleSwitch* box, stepedit::ShowSwitch which) {
        connect(box, &ToggleSwitch::toggled, this, [this, which](bool on) {
            if (!refreshing_ && document_ && step_)
                stepedit::setSwitch(*document_, undoStack_, step_->id, which, on);
        });
    };
    showSwitch(highlight_, stepedit::ShowSwitch::highlight);
    showSwitch(keyCaps_, stepedit::ShowSwitch::keyCaps);
    showSwitch(stepLabel_, stepedit::ShowSwitch::stepLabel);
    connect(resetHighlight_, &QPushButton::clicked, this, [this] {
        if (document_ && step_)
            stepedit::resetHighlight(*document_, undoStack_, step_->id);
    });

    // Privacy
    column->addWidget(header("Privacy", content));
    hide_ = switchBox("Hide sensitive info", content);
    hide_->setObjectName("hideSensitiveInfo");
    hiddenCount_ = new QPushButton(content);
    hiddenCount_->setObjectName("hiddenCount");
    hiddenCount_->setFlat(true);
    setLookStyleSheet(hiddenCount_, "QPushButton{background:@track;border-radius:9px;padding:1px 7px;min-width:22px;"
                                "font-weight:600;}");
    hiddenRow_ = settingRow("Hide sensitive info", hide_, content, hiddenCount_);
    column->addWidget(hiddenRow_);
    showSwitch(hide_, stepedit::ShowSwitch::hideSensitiveInfo);
    // The badge opens the list of what is hidden, and closes it again.
    connect(hiddenCount_, &QPushButton::clicked, this, [this] { setShowsHiddenList(!showsHiddenList_); });
    scanButton_ = new QPushButton("Find && hide", content);
    scanButton_->setObjectName("findAndHide");
    scanRow_ = settingRow("Hide sensitive info", scanButton_, content);
    column->addWidget(scanRow_);
    connect(scanButton_, &QPushButton::clicked, this, &StepInspector::startScan);
    privacyNote_ = new QLabel(content);
    privacyNote_->setTextFormat(Qt::PlainText);
    privacyNote_->setObjectName("privacyNote");
    privacyNote_->setWordWrap(true);
    column->addWidget(privacyNote_);

    // Background
    column->addWidget(header("Background", content));
    background_ = switchBox("Screenshot on a background", content);
    background_->setObjectName("screenshotOnBackground");
    column->addWidget(settingRow("Screenshot on a background", background_, content));
    connect(background_, &ToggleSwitch::toggled, this, [this](bool on) {
        if (!refreshing_)
            defaults_.setBool("editor.background", on);
    });
    swatchRow_ = new QWidget(content);
    auto* swatches = new QHBoxLayout(swatchRow_);
    swatches->setContentsMargins(0, 6, 0, 0);
    swatches->setSpacing(2);
    for (const char* name : kSwatchNames) {
        auto* swatch = new SwatchButton(name, swatchRow_);
        swatches_.push_back(swatch);
        swatches->addWidget(swatch);
        connect(swatch, &QToolButton::clicked, this, [this, swatch] {
            defaults_.setString("editor.backgroundStyle", swatch->name());
            refreshSettings();
        });
    }
    auto* plus = new QToolButton(swatchRow_);
    plus->setObjectName("manageBackgroundColors");
    plus->setText("+");
    plus->setFixedSize(34, 34);
    plus->setToolTip("Set your own background colors");
    plus->setAccessibleName("Manage background colors");
    setLookStyleSheet(plus, "QToolButton{background:@surface;border:1px solid @hairline;border-radius:9px;font-weight:600;"
                        "color:@inkSecondary;font-size:13px;}");
    connect(plus, &QToolButton::clicked, this, &StepInspector::openPaletteDialog);
    swatches->addWidget(plus);
    swatches->addStretch(1);
    column->addWidget(swatchRow_);
    auto* segments = new QWidget(content);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    segments->setFixedWidth(102);
    for (const char* code : {"S", "M", "L"}) {
        auto* segment = new QToolButton(segments);
        segment->setObjectName(QString("padding-%1").arg(code));
        segment->setText(code);
        segment->setCheckable(true);
        segment->setFixedSize(34, 22);
        setLookStyleSheet(segment, "QToolButton{border:1px solid @hairline;background:@surface;}"
                               "QToolButton:checked{background:#0075DE;color:white;}");
        segmentRow->addWidget(segment);
        paddings_.push_back(segment);
        const std::string value = code;
        connect(segment, &QToolButton::clicked, this, [this, value] {
            defaults_.setString("editor.backgroundPadding", value);
            refreshSettings();
        });
    }
    paddingRow_ = settingRow("Padding", segments, content);
    setLookStyleSheet(paddingRow_->findChild<QLabel*>(), "color:@inkSecondary;");
    paddingRow_->setContentsMargins(0, 6, 0, 0);
    column->addWidget(paddingRow_);

    // Zoom
    zoom_ = switchBox("Zoom", content);
    zoom_->setObjectName("zoomSwitch");
    auto* zoomHeader = settingRow("Zoom", zoom_, content);
    setLookStyleSheet(zoomHeader->findChild<QLabel*>(), "font-weight:600;color:@inkSecondary;");
    zoomHeader->setContentsMargins(0, 16, 0, 6);
    column->addWidget(zoomHeader);
    connect(zoom_, &ToggleSwitch::toggled, this, [this](bool on) {
        if (!refreshing_)
            edit(on ? stepedit::kZoomOn : stepedit::kZoomOff, [on](Step& s) { stepedit::applyZoomSwitch(s, on); });
    });
    zoomControls_ = new QWidget(content);
    auto* zoomColumn = new QVBoxLayout(zoomControls_);
    zoomColumn->setContentsMargins(0, 2, 0, 0);
    zoomColumn->setSpacing(8);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(10);
    // The signs beside the slider are buttons: each moves the zoom by half a
    // step of magnification (one undo step each).
    const auto zoomButton = [this](const char* sign, const char* name, const char* label) {
        auto* button = new QToolButton(zoomControls_);
        button->setObjectName(name);
        button->setText(QString::fromUtf8(sign));
        button->setAccessibleName(label);
        button->setToolTip(label);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        setLookStyleSheet(button, "QToolButton{color:@inkSecondary;border:none;padding:0 3px;}");
        return button;
    };
    auto* minus = zoomButton("\u2212", "zoomOut", "Zoom out");
    zoomSlider_ = new QSlider(Qt::Horizontal, zoomControls_);
    zoomSlider_->setObjectName("zoomSlider");
    zoomSlider_->setRange(10, 40);
    zoomSlider_->setSingleStep(1);
    zoomSlider_->setPageStep(5);
    zoomSlider_->setAccessibleName("Zoom level");
    auto* plusSign = zoomButton("+", "zoomIn", "Zoom in");
    connect(minus, &QToolButton::clicked, this, [this] { zoomSlider_->setValue(zoomSlider_->value() - kZoomButtonStep); });
    connect(plusSign, &QToolButton::clicked, this,
            [this] { zoomSlider_->setValue(zoomSlider_->value() + kZoomButtonStep); });
    zoomReadout_ = new QLabel(zoomControls_);
    zoomReadout_->setObjectName("zoomReadout");
    zoomReadout_->setFixedWidth(34);
    zoomReadout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setLookStyleSheet(zoomReadout_, "color:@inkSecondary;");
    sliderRow->addWidget(minus);
    sliderRow->addWidget(zoomSlider_, 1);
    sliderRow->addWidget(plusSign);
    sliderRow->addWidget(zoomReadout_);
    zoomColumn->addLayout(sliderRow);
    // A drag is one "Zoom" undo step at its end; a change by keyboard, wheel
    // or click on the track (no drag) is one undo step of its own.
    connect(zoomSlider_, &QSlider::sliderPressed, this, [this] {
        if (document_)
            zoomDrag_.begin(document_->guide());
    });
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (refreshing_ || !document_ || !step_)
            return;
        const auto change = [value](Step& s) { stepedit::applySliderValue(s, value / 10.0); };
        if (zoomSlider_->isSliderDown())
            stepedit::editQuietly(*document_, step_->id, change);
        else
            edit(stepedit::kZoom, change);
    });
    connect(zoomSlider_, &QSlider::sliderReleased, this, [this] {
        if (document_)
            zoomDrag_.end(*document_, undoStack_, stepedit::kZoom);
    });
    navigator_ = new ZoomNavigator(zoomControls_);
    navigator_->onBegin = [this] {
        if (document_)
            zoomDrag_.begin(document_->guide());
    };
    navigator_->onMove = [this](double x, double y) {
        if (document_ && step_)
            stepedit::editQuietly(*document_, step_->id, [x, y](Step& s) { stepedit::applyZoomCenter(s, x, y); });
    };
    navigator_->onEnd = [this] {
        if (document_)
            zoomDrag_.end(*document_, undoStack_, stepedit::kMoveZoom);
    };
    zoomColumn->addWidget(navigator_);
    recenter_ = new QPushButton("Re-center", zoomControls_);
    recenter_->setObjectName("recenterZoom");
    recenter_->setFlat(true);
    recenter_->setToolTip("Centre the zoom on this step's highlight again");
    setLookStyleSheet(recenter_, "QPushButton{color:#0075DE;border:none;text-align:left;}");
    connect(recenter_, &QPushButton::clicked, this,
            [this] { edit(stepedit::kRecenterZoom, [](Step& s) { s.zoomCenter.reset(); }); });
    zoomColumn->addWidget(recenter_);
    column->addWidget(zoomControls_);

    magnifier_ = switchBox("Magnifier", content);
    magnifier_->setObjectName("magnifierSwitch");
    auto* magnifierRow = settingRow("Magnifier", magnifier_, content);
    magnifierRow->setContentsMargins(0, 14, 0, 0);
    column->addWidget(magnifierRow);
    connect(magnifier_, &ToggleSwitch::toggled, this, [this](bool on) {
        if (!refreshing_)
            defaults_.setBool("editor.magnifier", on);
    });

    recorded_ = new QLabel(content);
    recorded_->setTextFormat(Qt::PlainText);
    recorded_->setObjectName("recordedLine");
    setLookStyleSheet(recorded_, "color:@inkSecondary;margin-top:22px;");
    recorded_->setWordWrap(true);
    column->addWidget(recorded_);
    column->addStretch(1);
    return content;
}

void StepInspector::setStep(const Step& step, int number)
{
    if (!step_ || step_->id != step.id) {
        // Another step starts with a fresh privacy note and no zoom drag.
        scanNote_.clear();
        zoomDrag_.clear();
    }
    step_ = step;
    number_ = number;
    annotations_->setStep(step);
    refresh();
}

void StepInspector::refresh()
{
    if (!step_ || !document_)
        return;
    const Step& step = *step_;
    refreshing_ = true;
    place_->setText(QString("Step %1 of %2").arg(number_).arg(document_->guide().steps.size()));
    const auto setPlain = [](QPlainTextEdit* field, const std::string& text) {
        if (field->toPlainText().toStdString() != text && !field->hasFocus())
            field->setPlainText(QString::fromStdString(text));
    };
    setPlain(title_, step.title);
    setPlain(detail_, step.detail);

    // Frame row
    const bool uploaded = step.imageFile.has_value();
    frameRow_->setEnabled(!uploaded && !document_->manifest().frames.empty());
    frameRow_->setToolTip(uploaded ? QString::fromUtf8("Uploaded images don\u2019t have recorded frames.") : QString());
    if (const auto thumb = uploaded ? std::nullopt : document_->frameThumbnail(step.frameIndex))
        frameThumb_->setIcon(QIcon(QPixmap::fromImage(thumb->scaled(80, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    else
        frameThumb_->setIcon(QIcon());

    // Show
    highlight_->setChecked(step.showAnnotations);
    keyCapsRow_->setVisible(step.editableHighlights && !step.keys.empty());
    keyCaps_->setChecked(step.showCallout);
    stepLabelRow_->setVisible(!step.editableHighlights);
    stepLabel_->setChecked(step.showCallout);
    resetHighlight_->setVisible(step.editableHighlights);

    // Privacy
    const std::size_t hidden = hiddenAreaCount(step);
    if (showsHiddenList_ && (hidden == 0 || !hiddenList_ || hiddenList_->items() != hiddenAreaList(step)))
        setShowsHiddenList(false); // what it lists is no longer so
    hiddenRow_->setVisible(hidden > 0);
    scanRow_->setVisible(hidden == 0);
    hiddenCount_->setText(QString::number(hidden));
    hiddenCount_->setToolTip(hiddenAreaList(step).join('\n'));
    hiddenCount_->setAccessibleName(QString("%1 hidden. Show the list").arg(hidden));
    hide_->setChecked(step.showRedactions);
    scanButton_->setText(scanning_ ? QString::fromUtf8("Looking\u2026") : QStringLiteral("Find && hide"));
    scanButton_->setEnabled(!scanning_);
    if (hidden > 0) {
        privacyNote_->setText(step.showRedactions
                                  ? "Pixelated here and in every export. Click an area on the screenshot to move, "
                                    "resize or delete it."
                                  : "Off: these areas show as recorded, here and in exports. Turn it on to hide "
                                    "them again.");
        setLookStyleSheet(privacyNote_, step.showRedactions ? "color:@inkSecondary;" : "color:@danger;");
    } else {
        privacyNote_->setText(!scanNote_.isEmpty() ? scanNote_
                                                   : "Finds passwords, emails and usernames on this screenshot and "
                                                     "pixelates them. You can also draw your own with the Hide tool.");
        setLookStyleSheet(privacyNote_, "color:@inkSecondary;");
    }

    // Zoom
    const bool zoomOn = stepedit::zoomSwitchOn(step);
    zoom_->setChecked(zoomOn);
    zoomControls_->setVisible(zoomOn);
    const double value = stepedit::sliderValue(step);
    if (!zoomSlider_->isSliderDown())
        zoomSlider_->setValue(int(std::lround(value * 10)));
    zoomSlider_->setAccessibleDescription(QString::asprintf("%.1f times", value));
    zoomReadout_->setText(QString::fromUtf8("%1\u00D7").arg(value, 0, 'f', 1));
    const auto visible = step.visibleRect();
    const bool showNavigator = step.zoom && *step.zoom > 1.0 && visible;
    navigator_->setVisible(showNavigator);
    if (showNavigator) {
        std::optional<QImage> picture;
        if (const auto file = uploaded ? document_->imageURL(step) : std::nullopt) {
            // An uploaded picture is read once, not on every change of the guide.
            if (navigatorFile_ != *file) {
                navigatorFile_ = *file;
                navigatorPicture_ = loadImage(*file);
            }
            picture = navigatorPicture_;
        }
        else if (!uploaded)
            picture = document_->frameThumbnail(step.frameIndex);
        const QSizeF pixels = document_->imagePixelSize(step);
        navigator_->setPicture(std::move(picture), std::max(pixels.width(), 1.0) / std::max(pixels.height(), 1.0));
        navigator_->setZoomedRect(*visible);
    }
    recenter_->setVisible(step.zoomCenter.has_value());

    recorded_->setText(QString::fromUtf8("Recorded in %1 \u00B7 %2")
                           .arg(step.appName ? QString::fromStdString(*step.appName) : QStringLiteral("the recording"),
                                minutesSeconds(std::max(step.time, 0.0))));
    refreshing_ = false;
    refreshSettings();
}

void StepInspector::refreshSettings()
{
    refreshing_ = true;
    const bool background = defaults_.boolValue("editor.background").value_or(true);
    background_->setChecked(background);
    swatchRow_->setVisible(background);
    paddingRow_->setVisible(background);
    const std::string style = defaults_.string("editor.backgroundStyle").value_or("lavender");
    const std::string palette = defaults_.string("editor.backgroundPalette").value_or("");
    for (auto* button : swatches_) {
        auto* swatch = static_cast<SwatchButton*>(button);
        swatch->setChecked(swatch->name() == style);
        swatch->setPalette(palette);
    }
    const std::string padding = defaults_.string("editor.backgroundPadding").value_or("M");
    for (auto* segment : paddings_)
        segment->setChecked(segment->text().toStdString() == padding);
    magnifier_->setChecked(defaults_.boolValue("editor.magnifier").value_or(false));
    refreshing_ = false;
}

void StepInspector::startScan()
{
    if (!document_ || !step_ || scanning_)
        return;
    const auto index = document_->stepIndex(step_->id);
    if (!index)
        return;
    scanning_ = true;
    scanNote_.clear();
    const Step copy = document_->guide().steps[*index];
    const auto folder = document_->directory();
    refresh();
    QPointer<StepInspector> self(this);
    QPointer<GuideDocument> document = document_;
    QPointer<QUndoStack> undo(undoStack_);
    runOnWorkPool([self, document, undo, folder, copy] {
        ScanResult result = scanStepForSensitiveInfo(folder, copy);
        QMetaObject::invokeMethod(
            qApp,
            [self, document, undo, copy, result = std::move(result)] {
                if (!document)
                    return;
                bool added = false;
                if (result.outcome == ScanResult::Outcome::found)
                    added = applyScanResult(*document, undo.data(), copy.id, result);
                if (!self)
                    return;
                self->scanning_ = false;
                const bool stillShown = self->step_ && self->step_->id == copy.id && document->stepIndex(copy.id);
                if (stillShown && !added) {
                    switch (result.outcome) {
                    case ScanResult::Outcome::nothingFound:
                        self->scanNote_ = kNothingSensitiveNote;
                        break;
                    case ScanResult::Outcome::couldNotCheck:
                        self->scanNote_ = copy.imageFile ? kUploadNotCheckedNote : kCouldNotCheckNote;
                        break;
                    case ScanResult::Outcome::found:
                        // The step shows another frame by now: nothing was added.
                        self->scanNote_ = "The screenshot changed while it was checked. Click Find & hide again.";
                        break;
                    }
                }
                self->refresh();
                emit self->scanFinished();
            },
            Qt::QueuedConnection);
    });
}

void StepInspector::openFrameDialog()
{
    if (!document_ || !step_ || step_->imageFile || document_->manifest().frames.empty())
        return;
    // Window-modal: the editor stays painted behind it and nothing waits.
    auto* dialog = new FrameDialog(document_, undoStack_, step_->id, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void StepInspector::openPaletteDialog()
{
    auto* dialog = new BackgroundPaletteDialog(defaults_, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, this, &StepInspector::refreshSettings);
    dialog->open();
}

} // namespace quorva
