#include "pins/PinnedGuidesView.h"

#include "pins/PinStore.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

QLabel* plainLabel(const std::string& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    return label;
}

QFont scaled(QFont font, double factor, bool bold = false)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

std::string formatDate(Date date)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QLocale locale;
    return (locale.toString(time.date(), QLocale::ShortFormat) + " " + locale.toString(time.time(), QLocale::ShortFormat))
        .toStdString();
}

} // namespace

PinnedGuidesView::PinnedGuidesView(PinStore& store, PinnedGuidesHost host, QWidget* parent)
    : QWidget(parent), store_(store), host_(std::move(host))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel("Pinned Guides", header);
    title->setObjectName("pinsTitle");
    title->setFont(scaled(title->font(), 1.4, true));
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    pinButton_ = new QPushButton("Pin a Guide…", header);
    pinButton_->setObjectName("pinGuideButton");
    connect(pinButton_, &QPushButton::clicked, this, [this] {
        if (host_.startPinning)
            host_.startPinning();
    });
    headerLayout->addWidget(pinButton_);
    auto* folder = new QToolButton(header);
    folder->setObjectName("showPinsFile");
    folder->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    folder->setToolTip("Show pins.json in the file manager");
    connect(folder, &QToolButton::clicked, this, [this] {
        if (host_.revealFile)
            host_.revealFile(host_.pinsFile);
    });
    headerLayout->addWidget(folder);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    body_ = new QStackedWidget(this);
    auto* placeholder = new QWidget(body_);
    auto* placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->addStretch();
    auto* emptyTitle = new QLabel("No pinned guides yet", placeholder);
    emptyTitle->setObjectName("pinsEmptyTitle");
    emptyTitle->setFont(scaled(emptyTitle->font(), 1.3, true));
    emptyTitle->setAlignment(Qt::AlignCenter);
    // The window's own "Pin a Guide…" button starts the flow; the tray menu has no such item.
    auto* emptyText = new QLabel("Open an app or a page in Chromium or Firefox, choose “Pin a Guide…” "
                                 "above, click an element and pick a guide.",
                                 placeholder);
    emptyText->setObjectName("pinsEmptyText");
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(emptyTitle);
    placeholderLayout->addWidget(emptyText);
    placeholderLayout->addStretch();
    body_->addWidget(placeholder);

    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(list_);
    scroll->setWidget(list_);
    body_->addWidget(scroll);
    layout->addWidget(body_, 1);

    error_ = new QLabel(this);
    error_->setObjectName("pinsError");
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setContentsMargins(10, 10, 10, 10);
    error_->setStyleSheet("color: #d70015;");
    error_->hide();
    layout->addWidget(error_);

    connect(&store_, &PinStore::changed, this, &PinnedGuidesView::refresh);
    refresh();
}

void PinnedGuidesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    try {
        store_.load();
    } catch (const std::exception&) {
        // The store keeps what it holds; the list shows that.
    }
}

QString PinnedGuidesView::errorMessage() const { return error_->text(); }

void PinnedGuidesView::deletePin(const Uuid& id)
{
    try {
        store_.remove(id);
        error_->clear();
        error_->hide();
    } catch (const std::exception& error) {
        error_->setText(QString::fromUtf8(error.what()));
        error_->show();
    }
}

void PinnedGuidesView::refresh()
{
    pinButton_->setEnabled(!host_.canStartPinning || host_.canStartPinning());
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const auto& pins = store_.localPins();
    body_->setCurrentIndex(pins.empty() ? 0 : 1);
    for (const auto& group : PinnedGuidesModel::groups(pins)) {
        auto* header = plainLabel(group.domain, list_);
        header->setObjectName("pinGroupHeader");
        header->setFont(scaled(header->font(), 1.0, true));
        listLayout_->addWidget(header);
        for (const auto& pin : group.pins)
            listLayout_->addWidget(makeRow(pin));
    }
    listLayout_->addStretch();
}

QWidget* PinnedGuidesView::makeRow(const GuidePin& pin)
{
    const PinRow row = PinnedGuidesModel::row(pin, host_.guideTitle, formatDate);
    auto* widget = new QWidget(list_);
    widget->setObjectName("pinRow");
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = plainLabel(row.title, widget);
    title->setObjectName("pinTitle");
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleLine->addWidget(title);
    if (row.guideMissing) {
        auto* badge = new QLabel("Guide missing", widget);
        badge->setObjectName("guideMissing");
        badge->setStyleSheet("color: #d70015; background: rgba(215,0,21,30); border-radius: 7px; padding: 0 6px;"
                             "font-weight: bold;");
        titleLine->addWidget(badge);
    }
    titleLine->addStretch();
    text->addLayout(titleLine);
    text->addWidget(plainLabel(row.elementLine, widget));
    auto* placeLine = new QHBoxLayout;
    placeLine->setSpacing(6);
    auto* tag = plainLabel(row.placeTag, widget);
    QFont tagFont = scaled(tag->font(), 0.85);
    tagFont.setWeight(QFont::DemiBold);
    tag->setFont(tagFont);
    placeLine->addWidget(tag);
    auto* place = plainLabel(row.placeText, widget);
    place->setFont(scaled(place->font(), 0.8));
    place->setForegroundRole(QPalette::PlaceholderText);
    placeLine->addWidget(place, 1);
    text->addLayout(placeLine);
    auto* detail = plainLabel(row.detailLine, widget);
    detail->setFont(scaled(detail->font(), 0.85));
    detail->setForegroundRole(QPalette::PlaceholderText);
    text->addWidget(detail);
    layout->addLayout(text, 1);

    if (!row.guideMissing) {
        auto* open = new QPushButton("Open Guide", widget);
        open->setObjectName("openGuide");
        const Uuid session = row.sessionID;
        connect(open, &QPushButton::clicked, this, [this, session] {
            if (host_.openGuide)
                host_.openGuide(session);
        });
        layout->addWidget(open, 0, Qt::AlignTop);
    }
    auto* trash = new QToolButton(widget);
    trash->setObjectName("deletePin");
    trash->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    trash->setToolTip("Delete this pin");
    const Uuid id = row.pinID;
    connect(trash, &QToolButton::clicked, this, [this, id] { deletePin(id); });
    layout->addWidget(trash, 0, Qt::AlignTop);
    return widget;
}

} // namespace quorva
