#include "capture/RecordPickerView.h"

#include "capture/RecordPickerCards.h"

#include <QPainter>
#include <QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace quorva {
namespace {

QLabel* makeLabel(const std::string& text, double pixelSize, QFont::Weight weight, const pickerColors::Pair& colour,
                  QWidget* owner)
{
    auto* label = new QLabel(QString::fromStdString(text));
    QFont f = label->font();
    f.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    f.setWeight(weight);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, pickerColors::resolve(colour, *owner));
    label->setPalette(palette);
    return label;
}

// The red record symbol on its tile.
class RecordSymbol : public QWidget {
public:
    RecordSymbol() { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pickerColors::resolve(pickerColors::recordTile, *this));
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pickerColors::red, 2));
        p.drawEllipse(QRectF(17 - 7.5, 17 - 7.5, 15, 15)); // a 17-point ring, its 2-point border inside
        p.setPen(Qt::NoPen);
        p.setBrush(pickerColors::red);
        p.drawEllipse(QRectF(17 - 3.5, 17 - 3.5, 7, 7));
    }
};

// The 1-point line above the footer.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), pickerColors::resolve(pickerColors::hairline, *this));
    }
};

// The application icon, or a rounded placeholder square.
class AppIcon : public QWidget {
public:
    explicit AppIcon(std::optional<QImage> icon) : icon_(std::move(icon)) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (icon_ && !icon_->isNull()) {
            p.drawImage(QRectF(rect()), *icon_);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(pickerColors::resolve(pickerColors::placeholder, *this));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    std::optional<QImage> icon_;
};

} // namespace

RecordPickerView::RecordPickerView(RecordPickerModel* model, RecordPickerMetrics metrics, std::string shortcutText,
                                   std::function<void(RecordTarget)> onPick, std::function<void()> onCancel,
                                   QWidget* parent)
    : QWidget(parent), model_(model), metrics_(metrics), shortcutText_(std::move(shortcutText)),
      onPick_(std::move(onPick)), onCancel_(std::move(onCancel))
{
    setFixedWidth(static_cast<int>(metrics_.width));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::fromUtf8(pickerText::heading));
    auto* column = new QVBoxLayout(this);
    const int pad = static_cast<int>(metrics_.padding);
    column->setContentsMargins(pad, pad, pad, 12);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(11);
    auto* symbol = new RecordSymbol;
    symbol->setAccessibleName({});
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(makeLabel(pickerText::heading, 14, QFont::Bold, pickerColors::textPrimary, this));
    titles->addWidget(makeLabel(pickerText::subheading, 11.5, QFont::Normal, pickerColors::textSecondary, this));
    header->addLayout(titles);
    header->addStretch(1);
    closeButton_ = new QToolButton;
    closeButton_->setText(QStringLiteral("✕"));
    closeButton_->setAutoRaise(true);
    closeButton_->setFixedSize(24, 24);
    closeButton_->setToolTip(QStringLiteral("Close"));
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    closeButton_->setFocusPolicy(Qt::NoFocus);
    {
        QFont f = closeButton_->font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        closeButton_->setFont(f);
        QPalette palette = closeButton_->palette();
        palette.setColor(QPalette::ButtonText, pickerColors::resolve(pickerColors::textSecondary, *this));
        closeButton_->setPalette(palette);
    }
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        if (onCancel_)
            onCancel_();
    });
    header->addWidget(closeButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Body.
    body_ = new QWidget;
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    column->addWidget(body_);

    // Footer.
    column->addSpacing(12);
    column->addWidget(new Hairline);
    column->addSpacing(10);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(makeLabel(pickerText::footerHint(shortcutText_), 11, QFont::Normal, pickerColors::textTertiary,
                                this));
    footer->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (onCancel_)
            onCancel_();
    });
    footer->addWidget(cancelButton_);
    column->addLayout(footer);

    if (model_) {
        connect(model_, &RecordPickerModel::loadingChanged, this, &RecordPickerView::rebuildBody);
        connect(model_, &RecordPickerModel::loadErrorChanged, this, &RecordPickerView::rebuildBody);
        connect(model_, &RecordPickerModel::screensChanged, this, &RecordPickerView::rebuildBody);
        connect(model_, &RecordPickerModel::windowsChanged, this, &RecordPickerView::rebuildBody);
    }
    rebuildBody();
}

PickerCard* RecordPickerView::makeScreenCard(const RecordPickerModel::ScreenItem* item, int screenCount)
{
    auto* card = new PickerCard(pickerColors::blue);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(6, 6, 6 + 4, 6);
    row->setSpacing(12);
    auto* thumb = new Thumbnail;
    thumb->setFixedSize(static_cast<int>(metrics_.screenThumbWidth), static_cast<int>(metrics_.screenThumbHeight));
    row->addWidget(thumb, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const std::string name = item ? item->name : std::string();
    texts->addWidget(makeLabel(item ? pickerText::screenTitle(screenCount, name) : pickerText::entireScreen, 13,
                               QFont::DemiBold, pickerColors::textPrimary, this));
    texts->addWidget(makeLabel(item ? pickerText::screenSubtitle(screenCount) : pickerText::everyAppAndWindow, 11.5,
                               QFont::Normal, pickerColors::textSecondary, this));
    texts->insertStretch(0, 1);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(new RecordPill(pickerColors::blue), 0, Qt::AlignVCenter);
    if (item) {
        card->setAccessibleName(QString::fromStdString(pickerText::screenAccessibleName(screenCount, name)));
        thumb->setImage(item->thumbnail);
        if (item->pictureUnavailable)
            thumb->setStandIn(std::nullopt, QString::fromStdString(item->name));
        screenThumbs_.emplace_back(item->id, thumb);
        const std::uint32_t id = item->id;
        connect(card, &PickerCard::clicked, this, [this, id] {
            if (onPick_)
                onPick_(RecordTarget::display(id));
        });
    } else {
        card->setEnabled(false); // the placeholder while the displays are listed
    }
    return card;
}

PickerCard* RecordPickerView::makeWindowCard(const RecordPickerModel::WindowItem& item)
{
    auto* card = new PickerCard(pickerColors::blue);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    auto* thumb = new Thumbnail;
    thumb->setFixedHeight(static_cast<int>(metrics_.windowThumbHeight));
    thumb->setMinimumWidth(10);
    thumb->setImage(item.thumbnail);
    if (item.pictureUnavailable)
        thumb->setStandIn(item.icon, QString::fromStdString(item.title));
    column->addWidget(thumb);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new AppIcon(item.icon), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Long names end with an ellipsis; the whole name is in the tool tip.
    auto elided = [card](QLabel* look, const std::string& text) {
        auto* label = new ElidingLabel(QString::fromStdString(text), card);
        label->setObjectName(look->objectName());
        label->setFont(look->font());
        label->setPalette(look->palette());
        label->setToolTip(QString::fromStdString(text));
        delete look;
        return label;
    };
    QLabel* appLook = makeLabel(item.app, 11.5, QFont::DemiBold, pickerColors::textPrimary, this);
    appLook->setObjectName("windowCardApp");
    texts->addWidget(elided(appLook, item.app));
    texts->addWidget(
        elided(makeLabel(item.title, 10.5, QFont::Normal, pickerColors::textSecondary, this), item.title));
    row->addLayout(texts, 1);
    column->addLayout(row);
    card->setFixedHeight(static_cast<int>(metrics_.windowThumbHeight + 6 + 28 + 12));
    card->setAccessibleName(QString::fromStdString(pickerText::windowAccessibleName(item.app, item.title)));
    windowThumbs_.emplace_back(item.id, thumb);
    const std::uint32_t id = item.id;
    connect(card, &PickerCard::clicked, this, [this, id] {
        if (onPick_)
            onPick_(RecordTarget::window(id));
    });
    return card;
}

void RecordPickerView::rebuildBody()
{
    if (!model_)
        return;
    std::vector<std::uint32_t> screenIDs;
    for (const auto& s : model_->screens())
        screenIDs.push_back(s.id);
    std::vector<std::uint32_t> windowIDs;
    for (const auto& w : model_->windows())
        windowIDs.push_back(w.id);
    const int state = model_->loadError() ? 2 : (model_->isLoading() ? 1 : 0);
    if (state == builtState_ && screenIDs == builtScreens_ && windowIDs == builtWindows_) {
        refreshThumbnails();
        return;
    }
    builtState_ = state;
    builtScreens_ = screenIDs;
    builtWindows_ = windowIDs;

    while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    screenCards_.clear();
    windowCards_.clear();
    screenThumbs_.clear();
    windowThumbs_.clear();
    screensCaption_ = windowCount_ = error_ = empty_ = nullptr;
    windowsArea_ = nullptr;

    if (const auto& error = model_->loadError()) {
        bodyLayout_->addSpacing(14);
        error_ = makeLabel(*error, 12, QFont::Normal, pickerColors::danger, this);
        error_->setWordWrap(true);
        bodyLayout_->addWidget(error_);
        return;
    }

    const int screenCount = static_cast<int>(model_->screens().size());
    bodyLayout_->addSpacing(14);
    screensCaption_ = makeLabel(pickerText::screensCaption(screenCount), 10.5, QFont::DemiBold,
                                pickerColors::textTertiary, this);
    bodyLayout_->addWidget(screensCaption_);
    bodyLayout_->addSpacing(6);
    auto* cards = new QWidget;
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(6);
    if (model_->isLoading() && model_->screens().empty()) {
        auto* placeholder = makeScreenCard(nullptr, 1);
        cardColumn->addWidget(placeholder);
    }
    for (const auto& item : model_->screens()) {
        auto* card = makeScreenCard(&item, screenCount);
        screenCards_.push_back(card);
        cardColumn->addWidget(card);
    }
    bodyLayout_->addWidget(cards);

    bodyLayout_->addSpacing(14);
    auto* captionRow = new QWidget;
    auto* caption = new QHBoxLayout(captionRow);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->addWidget(makeLabel("WINDOWS", 10.5, QFont::DemiBold, pickerColors::textTertiary, this), 0,
                       Qt::AlignBaseline);
    caption->addStretch(1);
    if (!model_->isLoading()) {
        windowCount_ = makeLabel(pickerText::windowCount(static_cast<int>(model_->windows().size())), 10.5,
                                 QFont::Normal, pickerColors::textTertiary, this);
        caption->addWidget(windowCount_, 0, Qt::AlignBaseline);
    }
    bodyLayout_->addWidget(captionRow);

    if (model_->isLoading()) {
        auto* row = new QWidget;
        row->setFixedHeight(90);
        auto* layout = new QHBoxLayout(row);
        auto* spinner = new Thumbnail;
        spinner->setFixedSize(24, 24);
        spinner->setAutoFillBackground(false);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        bodyLayout_->addWidget(row);
    } else if (!model_->windows().empty()) {
        bodyLayout_->addSpacing(3);
        windowsArea_ = new QScrollArea;
        windowsArea_->setFrameShape(QFrame::NoFrame);
        windowsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        windowsArea_->setWidgetResizable(true);
        windowsArea_->setFixedHeight(static_cast<int>(
            std::lround(windowsAreaHeight(metrics_, static_cast<int>(model_->windows().size())))));
        auto* grid = new QWidget;
        // The panel's own background shows through the scrolling area.
        for (QWidget* part : {static_cast<QWidget*>(windowsArea_), windowsArea_->viewport(), grid}) {
            QPalette palette = part->palette();
            palette.setColor(QPalette::Window, Qt::transparent);
            palette.setColor(QPalette::Base, Qt::transparent);
            part->setPalette(palette);
            part->setAutoFillBackground(false);
        }
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(3, 3, 3, 3);
        layout->setHorizontalSpacing(8);
        layout->setVerticalSpacing(8);
        layout->setAlignment(Qt::AlignTop);
        int index = 0;
        for (const auto& item : model_->windows()) {
            auto* card = makeWindowCard(item);
            windowCards_.push_back(card);
            layout->addWidget(card, index / metrics_.columns, index % metrics_.columns);
            ++index;
        }
        for (int c = 0; c < metrics_.columns; ++c)
            layout->setColumnStretch(c, 1);
        windowsArea_->setWidget(grid);
        bodyLayout_->addWidget(windowsArea_);
    } else {
        empty_ = makeLabel(pickerText::emptyWindows, 12, QFont::Normal, pickerColors::textSecondary, this);
        empty_->setWordWrap(true);
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setMinimumHeight(60);
        bodyLayout_->addWidget(empty_);
    }
}

void RecordPickerView::refreshThumbnails()
{
    for (const auto& item : model_->screens()) {
        for (auto& [id, thumb] : screenThumbs_) {
            if (id != item.id)
                continue;
            if (thumb->image().has_value() != item.thumbnail.has_value())
                thumb->setImage(item.thumbnail);
            if (item.pictureUnavailable && !thumb->showsStandIn())
                thumb->setStandIn(std::nullopt, QString::fromStdString(item.name));
        }
    }
    for (const auto& item : model_->windows()) {
        for (auto& [id, thumb] : windowThumbs_) {
            if (id != item.id)
                continue;
            if (thumb->image().has_value() != item.thumbnail.has_value())
                thumb->setImage(item.thumbnail);
            // No picture can be taken: the window's icon and title stand in for it.
            if (item.pictureUnavailable && !thumb->showsStandIn())
                thumb->setStandIn(item.icon, QString::fromStdString(item.title));
        }
    }
}

void RecordPickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(pickerColors::border(*this), 0.5));
    p.setBrush(pickerColors::resolve(pickerColors::panel, *this));
    p.drawRoundedRect(bounds, 14, 14);
}

} // namespace quorva
