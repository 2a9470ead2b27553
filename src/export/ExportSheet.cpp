#include "export/ExportSheet.h"

#include "look/SharedLook.h"
#include "look/ToggleSwitch.h"

#include "export/ExportPublishing.h"
#include "export/ExportRun.h"
#include "export/FileReveal.h"
#include "export/FooterSlide.h"
#include "export/VideoProgress.h"
#include "model/UserDefaults.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QFont fontOf(const QWidget* w, double scale, int weight)
{
    QFont f = w ? w->font() : QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * scale);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel* makeLabel(const QString& text, QWidget* parent, double scale = 1.0, int weight = QFont::Normal,
                  bool secondary = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fontOf(parent, scale, weight));
    if (secondary)
        setLookColor(label, QPalette::WindowText, Palette::inkSecondary());
    return label;
}

// The highlights switch of the motion formats: "Highlights" and a small
// switch, with the help over both.
ToggleSwitch* highlightsSwitch(QWidget* parent, QHBoxLayout* row, const QString& name)
{
    auto* group = new QWidget(parent);
    group->setToolTip("Click rings, circles, step labels and your drawings. Hidden areas stay hidden either way.");
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeLabel("Highlights", group, 0.95, QFont::DemiBold));
    auto* toggle = new ToggleSwitch(group);
    toggle->setObjectName(name);
    toggle->setAccessibleName("Highlights");
    layout->addWidget(toggle);
    row->addWidget(group);
    return toggle;
}

// A row of checkable buttons acting as one segmented picker.
QButtonGroup* segmented(QWidget* parent, QHBoxLayout* row, const std::vector<QString>& labels, int width,
                        const QString& name)
{
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAccessibleName(name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    int id = 0;
    for (const QString& text : labels) {
        auto* button = new QToolButton(box);
        button->setText(text);
        button->setObjectName(name + "-" + text);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button, id++);
        layout->addWidget(button);
    }
    box->setFixedWidth(width);
    row->addWidget(box);
    return group;
}

constexpr double kCardPadding = 16;
constexpr double kBadgeSide = 48;

} // namespace

// --- FormatCard ----------------------------------------------------------------

FormatCard::FormatCard(ExportFormat format, QWidget* parent) : QAbstractButton(parent), format_(format)
{
    setObjectName(QString::fromStdString("card-" + rawValue(format)));
    setAccessibleName(QString::fromStdString(formatTitle(format)));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
}

void FormatCard::setState(bool available, bool selected)
{
    available_ = available;
    selected_ = selected;
    setCheckable(true); // the selected state is what assistive tools read
    setChecked(selected);
    setEnabled(available);
    setAccessibleDescription(available ? QString() : QStringLiteral("Coming soon"));
    update();
}

double FormatCard::summaryHeight(double width) const
{
    const QFontMetricsF metrics(fontOf(this, 0.95, QFont::Normal));
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(40.0, width), 1000), Qt::TextWordWrap,
                                               QString::fromStdString(formatSummary(format_)));
    return bounds.height();
}

int FormatCard::heightForWidth(int width) const
{
    const double textWidth = width - 2 * kCardPadding - kBadgeSide - 14 - 8 - 28;
    const double titleHeight = QFontMetricsF(fontOf(this, 1.0, QFont::DemiBold)).height();
    const double content = std::max(kBadgeSide, titleHeight + 4 + summaryHeight(textWidth));
    return std::max(92, int(std::ceil(content + 2 * kCardPadding)));
}

QSize FormatCard::sizeHint() const
{
    return QSize(360, heightForWidth(360));
}

QSize FormatCard::minimumSizeHint() const
{
    return QSize(200, 92);
}

void FormatCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& pal = palette();
    const QColor accent = pal.color(QPalette::Highlight);
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(outer, 12, 12);
    p.fillPath(shape, selected_ ? withAlpha(accent, 0.06) : pal.color(QPalette::Base));
    p.setPen(QPen(selected_ ? accent : pal.color(QPalette::Mid), selected_ ? 2 : 1));
    p.drawPath(shape);

    // File badge: a page on the window colour with the format's label.
    const QRectF badge(kCardPadding, kCardPadding, kBadgeSide, kBadgeSide);
    p.save();
    p.setOpacity(available_ ? 1.0 : 0.55);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 10, 10);
    p.fillPath(badgeShape, pal.color(QPalette::Window));
    const QRectF page(badge.center().x() - 10, badge.top() + 8, 20, 28);
    p.setPen(QPen(secondary, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(page, 2, 2);
    QFont badgeFont = font();
    badgeFont.setPixelSize(8);
    badgeFont.setWeight(QFont::Black);
    p.setFont(badgeFont);
    const QString badgeText = QString::fromStdString(formatBadge(format_));
    const double textWidth = QFontMetricsF(badgeFont).horizontalAdvance(badgeText) + 8;
    const QRectF label(badge.center().x() - textWidth / 2, badge.bottom() - 8 - 12, textWidth, 12);
    QPainterPath labelShape;
    labelShape.addRoundedRect(label, 3, 3);
    p.fillPath(labelShape, formatColor(format_));
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, badgeText);
    p.restore();

    // Title, tags and summary.
    const double x = badge.right() + 14;
    const double right = width() - kCardPadding - (available_ ? 28 : 0) - 8;
    const QFont titleFont = fontOf(this, 1.0, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    p.setFont(titleFont);
    p.setPen(available_ ? pal.color(QPalette::WindowText) : secondary);
    const QString title = QString::fromStdString(formatTitle(format_));
    const double titleTop = kCardPadding;
    p.drawText(QPointF(x, titleTop + titleMetrics.ascent()), title);
    double tagX = x + titleMetrics.horizontalAdvance(title) + 8;
    auto drawTag = [&](const QString& text, QColor color) {
        QFont tagFont = font();
        tagFont.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.75));
        tagFont.setBold(true);
        const QFontMetricsF m(tagFont);
        const QRectF box(tagX, titleTop + (titleMetrics.height() - m.height() - 4) / 2, m.horizontalAdvance(text) + 14,
                         m.height() + 4);
        QPainterPath tag;
        tag.addRoundedRect(box, 5, 5);
        p.fillPath(tag, withAlpha(color, 0.14));
        p.setFont(tagFont);
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter, text);
        tagX = box.right() + 8;
    };
    if (!available_)
        drawTag("Soon", secondary);
    if (formatIsNew(format_))
        drawTag("NEW", QColor(0, 128, 128));
    p.setFont(fontOf(this, 0.95, QFont::Normal));
    p.setPen(secondary);
    p.drawText(QRectF(x, titleTop + titleMetrics.height() + 4, std::max(40.0, right - x), height()),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(formatSummary(format_)));

    if (available_) {
        const QRectF mark(width() - kCardPadding - 22, height() / 2.0 - 11, 22, 22);
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(mark);
            QPen tick(Qt::white, 2.2);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            QPainterPath check;
            check.moveTo(mark.left() + 6, mark.center().y());
            check.lineTo(mark.left() + 10, mark.center().y() + 4);
            check.lineTo(mark.right() - 5, mark.top() + 7);
            p.drawPath(check);
        } else {
            p.setPen(QPen(secondary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
}

// --- ExportSheet ---------------------------------------------------------------

ExportSheet::ExportSheet(ExportSheetContext context, ExportSheetPurpose purpose, QWidget* parent)
    : QDialog(parent), context_(std::move(context))
{
    if (!context_.publishing)
        throw std::invalid_argument("the export sheet needs the publishing service");
    setObjectName("exportSheet");
    setWindowTitle(purpose == ExportSheetPurpose::publish ? "Publish" : "Export");
    setFixedSize(820, 700);
    model_.purpose = purpose;
    model_.guides = context_.guides;
    if (context_.defaults)
        model_.settings = ExportSheetSettings::read(*context_.defaults);
    if (context_.publishing) {
        model_.storageReady = context_.publishing->hasStorage();
        model_.providerName = context_.publishing->cloudProviderName();
        if (!model_.guides.empty())
            model_.published = context_.publishing->publishedGuide(model_.guides.front().summary.id);
    }
    model_.fileName = model_.defaultFileName();
    model_.preselect();

    progress_ = new VideoProgress(this);
    static UserDefaults fallbackDefaults = UserDefaults::inMemory();
    jobs_ = new ExportJobRunner(context_.openDocument, context_.defaults ? *context_.defaults : fallbackDefaults, this);
    ExportRunHooks hooks;
    // Without a file manager the finished message gives the file's path.
    hooks.reveal = context_.reveal ? context_.reveal : [alert = context_.alert](const std::filesystem::path& file) {
        revealFile(file, [alert, file] {
            if (alert)
                alert(notRevealedTitle(), notRevealedMessage(file));
        });
    };
    hooks.alert = context_.alert ? context_.alert : [](const std::string&, const std::string&) {};
    hooks.copyText = [](const std::string& text) { QApplication::clipboard()->setText(QString::fromStdString(text)); };
    hooks.later = [](int ms, std::function<void()> work) { QTimer::singleShot(ms, qApp, std::move(work)); };
    run_ = new ExportRun(*jobs_, *context_.publishing, std::move(hooks), this);
    connect(progress_, &VideoProgress::changed, this, [this] {
        model_.progress = progress_->value();
        refresh();
    });
    build();
    refresh();
}

ExportSheet::~ExportSheet()
{
    // Stop a running encoder (it reports into the progress object) before
    // the children go.
    delete run_;
    delete jobs_;
}

void ExportSheet::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 16, 18, 16);
    headerRow->setSpacing(12);
    auto* symbol = makeLabel(model_.isPublish() ? "\u27A4" : "\u2B06", header, 1.6);
    symbol->setAccessibleName(QString());
    headerRow->addWidget(symbol);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titleLabel_ = makeLabel("", header, 1.25, QFont::Bold);
    titleLabel_->setObjectName("sheetTitle");
    subtitleLabel_ = makeLabel("", header, 0.95, QFont::Normal, true);
    subtitleLabel_->setObjectName("sheetSubtitle");
    titles->addWidget(titleLabel_);
    titles->addWidget(subtitleLabel_);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    closeButton_ = new QToolButton(header);
    closeButton_->setObjectName("closeButton");
    closeButton_->setText("\u2715");
    closeButton_->setAccessibleName("Close");
    closeButton_->setFixedSize(34, 34);
    closeButton_->setAutoRaise(true);
    connect(closeButton_, &QToolButton::clicked, this, &ExportSheet::reject);
    headerRow->addWidget(closeButton_);
    root->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    root->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("formatScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget(scroll);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(22);
    if (model_.isPublish())
        column->addWidget(buildPublishSection());
    for (ExportFormatGroup group : kAllExportFormatGroups) {
        auto* section = new QWidget(content_);
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(12);
        auto* heading = makeLabel(QString::fromStdString(model_.sectionHeading(group)), section, 0.85, QFont::Bold,
                                  true);
        QFont f = heading->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        heading->setFont(f);
        sectionColumn->addWidget(heading);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        int i = 0;
        for (ExportFormat format : formats(group)) {
            auto* card = new FormatCard(format, section);
            connect(card, &FormatCard::clicked, this, [this, format] { choose(format); });
            cards_[format] = card;
            grid->addWidget(card, i / 2, i % 2);
            ++i;
        }
        sectionColumn->addLayout(grid);
        column->addWidget(section);
    }
    column->addStretch(1);
    scroll->setWidget(content_);
    root->addWidget(scroll, 1);

    footer_ = static_cast<QFrame*>(buildFooter());
    footerSlide_ = new FooterSlide(footer_, this);
    root->addWidget(footerSlide_);
}

QWidget* ExportSheet::buildPublishSection()
{
    auto* card = new QFrame(content_);
    card->setObjectName("publishSection");
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* logo = makeLabel("\u25B2", card, 1.4);
    logo->setFixedSize(48, 48);
    logo->setAlignment(Qt::AlignCenter);
    row->addWidget(logo);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makeLabel("Publish to Google Drive", card, 1.0, QFont::DemiBold));
    publishExplanation_ = makeLabel("", card, 0.95, QFont::Normal, true);
    publishExplanation_->setObjectName("publishExplanation");
    publishExplanation_->setWordWrap(true);
    texts->addWidget(publishExplanation_);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    row->addWidget(makeLabel("Anyone with the link can open it", card, 0.95, QFont::DemiBold, true));
    column->addLayout(row);
    formatWarning_ = makeLabel("", card, 0.95);
    formatWarning_->setObjectName("formatWarning");
    formatWarning_->setWordWrap(true);
    setLookStyleSheet(formatWarning_, "color: @#0066CC/#8DB2F5;");
    column->addWidget(formatWarning_);
    storageWarning_ = makeLabel(QString("\u26A0 ") + kNoStorageMessage, card, 0.95);
    storageWarning_->setObjectName("storageWarning");
    storageWarning_->setWordWrap(true);
    setLookStyleSheet(storageWarning_, "color: @danger;");
    column->addWidget(storageWarning_);
    return card;
}

QWidget* ExportSheet::buildFooter()
{
    auto* footer = new QFrame(this);
    footer->setObjectName("footer");
    footer->setAutoFillBackground(true);
    footer->setBackgroundRole(QPalette::Base);
    footer->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(24, 16, 24, 18);
    column->setSpacing(8);
    column->addWidget(makeLabel(model_.isPublish() ? "Name in Google Drive" : "File name", footer, 0.95,
                                QFont::DemiBold));

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    auto* nameBox = new QFrame(footer);
    nameBox->setFrameShape(QFrame::StyledPanel);
    nameBox->setFixedHeight(42);
    auto* nameLayout = new QHBoxLayout(nameBox);
    nameLayout->setContentsMargins(12, 0, 0, 0);
    nameLayout->setSpacing(0);
    nameField_ = new QLineEdit(nameBox);
    nameField_->setObjectName("fileName");
    nameField_->setPlaceholderText("File name");
    nameField_->setFrame(false);
    nameField_->setText(QString::fromStdString(model_.fileName));
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.fileName = text.toStdString(); });
    nameLayout->addWidget(nameField_, 1);
    extensionLabel_ = makeLabel("", nameBox, 1.0, QFont::DemiBold, true);
    extensionLabel_->setObjectName("fileExtension");
    extensionLabel_->setContentsMargins(12, 0, 12, 0);
    extensionLabel_->setAutoFillBackground(true);
    extensionLabel_->setBackgroundRole(QPalette::Window);
    nameLayout->addWidget(extensionLabel_);
    nameRow->addWidget(nameBox, 1);
    if (!model_.isPublish()) {
        // Its label is a column: the name, and under it where the copy goes.
        cloudRow_ = new QWidget(footer);
        auto* cloudLayout = new QHBoxLayout(cloudRow_);
        cloudLayout->setContentsMargins(0, 0, 0, 0);
        cloudLayout->setSpacing(8);
        auto* cloudColumn = new QVBoxLayout;
        cloudColumn->setSpacing(1);
        cloudColumn->addWidget(makeLabel("Save to cloud", cloudRow_, 0.95, QFont::DemiBold));
        cloudCaption_ = makeLabel("", cloudRow_, 0.85, QFont::Normal, true);
        cloudColumn->addWidget(cloudCaption_);
        cloudLayout->addLayout(cloudColumn);
        cloudSwitch_ = new ToggleSwitch(cloudRow_);
        cloudSwitch_->setObjectName("saveToCloud");
        cloudSwitch_->setAccessibleName("Save to cloud");
        connect(cloudSwitch_, &ToggleSwitch::toggled, this, [this](bool on) {
            if (model_.storageReady)
                model_.saveToCloud = on;
        });
        cloudLayout->addWidget(cloudSwitch_);
        nameRow->addWidget(cloudRow_);
    }
    mainButton_ = new QPushButton(footer);
    mainButton_->setObjectName("mainButton");
    mainButton_->setDefault(true);
    mainButton_->setMinimumHeight(36);
    mainButton_->setMinimumWidth(150);
    connect(mainButton_, &QPushButton::clicked, this, &ExportSheet::startExport);
    nameRow->addWidget(mainButton_);
    cancelButton_ = new QPushButton("Cancel", footer);
    cancelButton_->setObjectName("cancelExport");
    connect(cancelButton_, &QPushButton::clicked, this, [this] { run_->cancel(); });
    nameRow->addWidget(cancelButton_);
    column->addLayout(nameRow);

    videoRow_ = new QWidget(footer);
    auto* videoLayout = new QHBoxLayout(videoRow_);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    videoLayout->setSpacing(8);
    videoLayout->addWidget(makeLabel("Sound", videoRow_, 0.95, QFont::DemiBold));
    soundGroup_ = segmented(videoRow_, videoLayout, {"With narration", "No sound"}, 230, "Sound");
    connect(soundGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        model_.settings.videoNarration = id == 0;
        storeSettings();
    });
    videoLayout->addSpacing(16);
    videoHighlights_ = highlightsSwitch(videoRow_, videoLayout, "videoHighlights");
    videoLayout->addSpacing(16);
    videoLayout->addWidget(makeLabel("Resolution", videoRow_, 0.95, QFont::DemiBold));
    sizeGroup_ = segmented(videoRow_, videoLayout, {"720p", "900p", "1080p"}, 210, "Resolution");
    connect(sizeGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        model_.settings.videoSize = id == 0 ? "720p" : id == 2 ? "1080p" : "900p";
        storeSettings();
    });
    videoLayout->addStretch(1);
    column->addWidget(videoRow_);
    narrationNote_ = makeLabel("This recording has no narration, so the video has no sound.", footer, 0.95,
                               QFont::Normal, true);
    column->addWidget(narrationNote_);

    gifRow_ = new QWidget(footer);
    auto* gifLayout = new QHBoxLayout(gifRow_);
    gifLayout->setContentsMargins(0, 0, 0, 0);
    gifLayout->setSpacing(8);
    gifLayout->addWidget(makeLabel("Style", gifRow_, 0.95, QFont::DemiBold));
    styleGroup_ = segmented(gifRow_, gifLayout, {"Steps", "Recording"}, 210, "Style");
    connect(styleGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        model_.settings.gifStyle = id == 1 ? "Recording" : "Steps";
        storeSettings();
    });
    gifLayout->addSpacing(16);
    gifHighlights_ = highlightsSwitch(gifRow_, gifLayout, "gifHighlights");
    gifLayout->addStretch(1);
    column->addWidget(gifRow_);
    for (ToggleSwitch* box : {videoHighlights_, gifHighlights_})
        connect(box, &ToggleSwitch::toggled, this, [this](bool on) {
            model_.settings.motionHighlights = on;
            storeSettings();
        });

    auto* destination = new QHBoxLayout;
    destination->setSpacing(6);
    noteLabel_ = makeLabel("", footer, 0.95, QFont::Normal, true);
    noteLabel_->setObjectName("formatNote");
    noteLabel_->setWordWrap(true);
    destination->addWidget(noteLabel_, 1);
    destination->addWidget(makeLabel("\u00B7", footer, 0.95, QFont::Normal, true));
    destinationLabel_ = makeLabel("", footer, 0.95, QFont::Normal, true);
    destinationLabel_->setObjectName("destination");
    destination->addWidget(destinationLabel_);
    if (!model_.isPublish()) {
        changeButton_ = new QPushButton("Change\u2026", footer);
        changeButton_->setObjectName("changeFolder");
        changeButton_->setFlat(true);
        changeButton_->setFont(fontOf(footer, 0.95, QFont::DemiBold));
        setLookStyleSheet(changeButton_, "color: @#0066CC/#8DB2F5; border: none;");
        connect(changeButton_, &QPushButton::clicked, this, &ExportSheet::chooseFolder);
        destination->addWidget(changeButton_);
    }
    column->addLayout(destination);
    return footer;
}

void ExportSheet::storeSettings()
{
    if (context_.defaults)
        model_.settings.write(*context_.defaults);
    refresh();
}

void ExportSheet::choose(ExportFormat format)
{
    if (!model_.isAvailable(format) || model_.isWorking)
        return;
    model_.format = format;
    refresh();
}

void ExportSheet::chooseFolder()
{
    std::optional<std::filesystem::path> chosen;
    if (context_.chooseFolder) {
        chosen = context_.chooseFolder(model_.exportFolder());
    } else {
        const QString dir = QFileDialog::getExistingDirectory(
            this, "Choose", QString::fromStdString(model_.exportFolder().string()), QFileDialog::ShowDirsOnly);
        if (!dir.isEmpty())
            chosen = dir.toStdString();
    }
    if (!chosen)
        return;
    model_.settings.folderPath = chosen->string();
    storeSettings();
}

void ExportSheet::startExport()
{
    if (!model_.format || !model_.mainButtonEnabled())
        return;
    const ExportFormat format = *model_.format;
    if (const auto refusal = model_.refusal(format)) {
        if (context_.alert)
            context_.alert(refusal->first, refusal->second);
        return;
    }
    model_.isWorking = true;
    const bool motion = format == ExportFormat::gif || format == ExportFormat::video;
    progress_->setValue(motion ? std::optional<double>(0.0) : std::nullopt);
    model_.progress = progress_->value();
    refresh();
    QPointer<ExportSheet> self(this);
    // Let the sheet show its working state before the work starts.
    QTimer::singleShot(0, this, [this, self, format] {
        if (!self)
            return;
        run_->start(
            model_, format, progress_,
            [self] {
                if (!self)
                    return;
                self->model_.isUploading = true;
                self->progress_->setValue(std::nullopt);
                self->refresh();
            },
            [self](bool close) {
                if (!self)
                    return;
                if (close)
                    self->accept();
                self->model_.isWorking = false;
                self->model_.isUploading = false;
                self->progress_->setValue(std::nullopt);
                self->model_.progress.reset();
                self->refresh();
            });
    });
}

void ExportSheet::reject()
{
    if (model_.isWorking)
        return; // not while working
    QDialog::reject();
}

void ExportSheet::closeEvent(QCloseEvent* event)
{
    if (model_.isWorking) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ExportSheet::refresh()
{
    titleLabel_->setText(QString::fromStdString(model_.title()));
    subtitleLabel_->setText(QString::fromStdString(model_.subtitle()));
    closeButton_->setEnabled(!model_.isWorking);
    content_->setEnabled(!model_.isWorking);
    for (auto& [format, card] : cards_)
        card->setState(model_.isAvailable(format), model_.format == format);
    if (publishExplanation_) {
        publishExplanation_->setText(QString::fromStdString(model_.publishExplanation()));
        const auto warning = model_.formatWarning();
        formatWarning_->setVisible(warning.has_value());
        formatWarning_->setText(QString::fromStdString(warning.value_or("")));
        storageWarning_->setVisible(!model_.storageReady);
    }
    footerSlide_->setShown(model_.format.has_value());
    if (!model_.format)
        return;
    const ExportFormat format = *model_.format;
    extensionLabel_->setText(QString::fromStdString(model_.fileExtension()));
    nameField_->setEnabled(!model_.isWorking);
    if (cloudSwitch_) {
        cloudSwitch_->blockSignals(true);
        cloudSwitch_->setChecked(model_.cloudSwitchValue());
        cloudSwitch_->blockSignals(false);
        cloudSwitch_->setEnabled(model_.storageReady && !model_.isWorking);
        cloudRow_->setToolTip(QString::fromStdString(model_.cloudSwitchHelp()));
        cloudCaption_->setText(QString::fromStdString(model_.cloudSwitchCaption()));
    }
    std::string label = model_.buttonTitle();
    if (model_.isWorking && !model_.isUploading && !model_.progress)
        label = "Working\u2026";
    if (!model_.isWorking && !model_.isPublish())
        label = "\u2913 " + label;
    mainButton_->setText(QString::fromStdString(label));
    mainButton_->setEnabled(model_.mainButtonEnabled());
    const bool motion = format == ExportFormat::gif || format == ExportFormat::video;
    cancelButton_->setVisible(model_.isWorking && motion && !model_.isUploading);

    videoRow_->setVisible(format == ExportFormat::video);
    videoRow_->setEnabled(!model_.isWorking);
    gifRow_->setEnabled(!model_.isWorking);
    if (changeButton_)
        changeButton_->setEnabled(!model_.isWorking);
    narrationNote_->setVisible(format == ExportFormat::video && !model_.hasNarrationAudio());
    soundGroup_->button(model_.narrationPickerValue() ? 0 : 1)->setChecked(true);
    for (QAbstractButton* b : soundGroup_->buttons())
        b->setEnabled(model_.hasNarrationAudio() && !model_.isWorking);
    const std::string size = model_.settings.videoSize;
    sizeGroup_->button(size == "720p" ? 0 : size == "1080p" ? 2 : 1)->setChecked(true);
    gifRow_->setVisible(format == ExportFormat::gif);
    styleGroup_->button(model_.settings.gifStyle == "Recording" ? 1 : 0)->setChecked(true);
    for (ToggleSwitch* box : {videoHighlights_, gifHighlights_}) {
        box->blockSignals(true);
        box->setChecked(model_.settings.motionHighlights);
        box->blockSignals(false);
    }
    noteLabel_->setText(QString::fromStdString(model_.formatNote(format)));
    destinationLabel_->setText(QString::fromStdString(model_.destinationTail()));
    footerSlide_->follow();
}

} // namespace quorva
