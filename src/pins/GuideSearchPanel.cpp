#include "pins/GuideSearchPanel.h"
#include "model/WorkPool.h"

#include "pins/PageAddress.h"
#include "pins/ScreenPixels.h"
#include "platform/ImageLoader.h"
#include "platform/X11InputSource.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

QLabel* plain(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kSubtitleRole = Qt::UserRole + 1;

// One guide row: its picture, the title over the step count and date, and
// on the selected row the Return mark, on a rounded accent background.
class GuideRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont titleFont(const QFont& base)
    {
        QFont font = base;
        font.setWeight(QFont::Medium);
        return font;
    }
    static QFont subtitleFont(const QFont& base)
    {
        QFont font = base;
        font.setPointSizeF(base.pointSizeF() * 0.9);
        return font;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int text = QFontMetrics(titleFont(option.font)).height() + 2 +
                         QFontMetrics(subtitleFont(option.font)).height();
        return {option.rect.width(), std::max(GuideSearchPanel::kThumbHeight, text) + 12};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Highlight));
            painter->drawRoundedRect(QRectF(option.rect), 8, 8);
        }
        const QRect row = option.rect.adjusted(8, 6, -8, -6);
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        const QRect picture(row.left(), row.center().y() - GuideSearchPanel::kThumbHeight / 2,
                            GuideSearchPanel::kThumbWidth, GuideSearchPanel::kThumbHeight);
        icon.paint(painter, picture, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

        const QColor text = selected ? QColor(Qt::white) : palette.color(QPalette::WindowText);
        QColor secondary = selected ? QColor(255, 255, 255, 217) : palette.color(QPalette::PlaceholderText);
        int right = row.right();
        if (selected) {
            // The Return mark: Return picks this row.
            const QFont markFont = subtitleFont(option.font);
            const QString mark = QStringLiteral("⏎");
            const int width = QFontMetrics(markFont).horizontalAdvance(mark);
            QColor markColour = text;
            markColour.setAlphaF(0.8f);
            painter->setFont(markFont);
            painter->setPen(markColour);
            painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignVCenter, mark);
            right -= width + 10;
        }
        const QFont title = titleFont(option.font);
        const QFont subtitle = subtitleFont(option.font);
        const QFontMetrics titleMetrics(title), subtitleMetrics(subtitle);
        const int left = picture.right() + 1 + 10;
        const int top = row.center().y() - (titleMetrics.height() + 2 + subtitleMetrics.height()) / 2;
        const int width = std::max(0, right - left);
        painter->setFont(title);
        painter->setPen(text);
        painter->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        painter->setFont(subtitle);
        painter->setPen(secondary);
        painter->drawText(QRect(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight, width));
        painter->restore();
    }
};

// The same picture on the selected row: never tinted with the selection colour.
QIcon rowIcon(const QPixmap& picture)
{
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    icon.addPixmap(picture, QIcon::Selected);
    return icon;
}

} // namespace

GuideSearchPanel::GuideSearchPanel(GuideSearchModel& model)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
      model_(model)
{
    setObjectName("guideSearchPanel");
    setWindowTitle("Pin a Guide");
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 12, 14, 10);
    auto* texts = new QVBoxLayout;
    const auto& captured = model_.captured();
    title_ = plain(header, q("Pin a guide to " + captured.summary));
    title_->setObjectName("pinPanelTitle");
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    texts->addWidget(title_);
    if (captured.app) {
        std::string line = "In " + captured.app->appName;
        if (captured.app->root == PinRootKind::menuBar)
            line += " · menu bar";
        else if (!captured.app->anchors.empty())
            line += " · on the “" + captured.app->anchors.front().name + "” tab";
        place_ = plain(header, q(line));
        texts->addWidget(place_);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        scope_ = new QComboBox(header);
        scope_->setObjectName("pinScope");
        scope_->addItem("This page");
        scope_->addItem("Pages like this");
        scope_->addItem("Whole site");
        scope_->setCurrentIndex(static_cast<int>(model_.scope()));
        connect(scope_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!refreshing_ && index >= 0)
                model_.setScope(static_cast<URLMatchScope>(index));
        });
        row->addWidget(scope_);
        pattern_ = plain(header);
        pattern_->setObjectName("pinPattern");
        row->addWidget(pattern_, 1);
        texts->addLayout(row);
    }
    if (captured.strength == PinStrength::weak) {
        weak_ = plain(header, "This element has little to identify it, so the pin may not be found again reliably.");
        weak_->setWordWrap(true);
        weak_->setStyleSheet("color: #c25e00;");
        texts->addWidget(weak_);
    }
    headerLayout->addLayout(texts, 1);
    auto* close = new QToolButton(header);
    close->setText("✕");
    close->setToolTip("Cancel (Esc)");
    close->setAccessibleName("Close");
    connect(close, &QToolButton::clicked, this, [this] {
        if (model_.onCancel)
            model_.onCancel();
    });
    headerLayout->addWidget(close, 0, Qt::AlignTop);
    layout->addWidget(header);

    search_ = new QLineEdit(this);
    search_->setObjectName("guideSearchField");
    search_->setPlaceholderText("Search guides…");
    search_->setClearButtonEnabled(false);
    search_->setContentsMargins(14, 6, 14, 6);
    QFont big = search_->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    search_->setFont(big);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setQuery(text.toStdString()); });
    search_->installEventFilter(this);
    layout->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setObjectName("guideResults");
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setIconSize(QSize(kThumbWidth, kThumbHeight));
    list_->setSpacing(1);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContentsMargins(6, 6, 6, 6);
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new GuideRowDelegate(list_));
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        // Picking may rebuild the list: not from inside its own click.
        QMetaObject::invokeMethod(
            this,
            [this, row] {
                model_.moveSelection(row - model_.selectedIndex());
                model_.pick();
            },
            Qt::QueuedConnection);
    });
    layout->addWidget(list_, 1);
    empty_ = plain(this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(30, 30, 30, 30);
    empty_->setWordWrap(true);
    layout->addWidget(empty_, 1);

    errorRow_ = new QWidget(this);
    errorRow_->setStyleSheet("background: rgba(215,0,21,20);");
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(10, 10, 10, 10);
    error_ = plain(errorRow_);
    error_->setObjectName("pinSaveError");
    error_->setWordWrap(true);
    errorLayout->addWidget(error_, 1);
    auto* retry = new QPushButton("Retry", errorRow_);
    connect(retry, &QPushButton::clicked, this, [this] { model_.pick(); });
    errorLayout->addWidget(retry);
    layout->addWidget(errorRow_);

    model_.onChange = [this] { refresh(); };
    refresh();
}

void GuideSearchPanel::refresh()
{
    refreshing_ = true;
    const auto& captured = model_.captured();
    if (pattern_) {
        const std::string& address = captured.page.normalizedURL;
        const std::string pattern = model_.scope() == URLMatchScope::page           ? address
                                    : model_.scope() == URLMatchScope::similarPages ? similarPagesPattern(address)
                                                                                    : siteOfNormalizedURL(address);
        pattern_->setText(pattern_->fontMetrics().elidedText(q(pattern), Qt::ElideMiddle, kWidth - 200));
        scope_->setCurrentIndex(static_cast<int>(model_.scope()));
    }
    if (search_->text().toStdString() != model_.query())
        search_->setText(q(model_.query()));
    const auto results = model_.results();
    list_->clear();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& entry = results[i];
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(entry.createdAt.time_since_epoch()).count();
        const QString date = QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds).date(), QLocale::ShortFormat);
        auto* item = new QListWidgetItem(q(entry.title));
        item->setData(kSubtitleRole, QString::number(entry.stepCount) + " steps · " + date);
        item->setIcon(rowIcon(entry.thumbnailURL ? thumbnail(*entry.thumbnailURL) : rowPicture(std::nullopt)));
        if (entry.thumbnailURL)
            item->setData(Qt::UserRole, QString::fromStdString(entry.thumbnailURL->string()));
        list_->addItem(item);
    }
    if (!results.empty())
        list_->setCurrentRow(model_.selectedIndex());
    const bool showEmpty = model_.isLoading() || results.empty();
    list_->setVisible(!showEmpty);
    empty_->setVisible(showEmpty);
    if (model_.isLoading())
        empty_->setText("Loading guides…");
    else if (model_.query().empty())
        empty_->setText("No guides yet. Record one first.");
    else
        empty_->setText(q("No guides match “" + model_.query() + "”."));
    errorRow_->setVisible(model_.errorMessage().has_value());
    error_->setText(q(model_.errorMessage().value_or("")));
    search_->setEnabled(true);
    refreshing_ = false;
}

QPixmap GuideSearchPanel::rowPicture(const std::optional<QImage>& picture)
{
    constexpr int scale = 2;
    QPixmap tile(kThumbWidth * scale, kThumbHeight * scale);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, tile.width(), tile.height());
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4 * scale, 4 * scale);
    if (picture && !picture->isNull()) {
        // Fill the box, keeping the picture's proportions: the overflow is cut off.
        const QImage filled = picture->scaled(tile.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QPoint offset((filled.width() - tile.width()) / 2, (filled.height() - tile.height()) / 2);
        painter.setClipPath(rounded);
        painter.drawImage(QPoint(0, 0), filled, QRect(offset, tile.size()));
    } else {
        painter.fillPath(rounded, QColor(0x5e, 0x5e, 0x66, 38)); // the secondary colour at 15 %
    }
    painter.end();
    tile.setDevicePixelRatio(scale);
    return tile;
}

QPixmap GuideSearchPanel::thumbnail(const std::filesystem::path& file)
{
    if (const auto it = thumbnails_.find(file); it != thumbnails_.end())
        return it->second;
    if (requested_.insert(file).second) {
        QPointer<GuideSearchPanel> self(this);
        runOnWorkPool([self, file] {
            std::optional<QImage> picture = loadThumbnail(file, kThumbSource);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, file, picture = std::move(picture)] {
                    if (self)
                        self->thumbnailLoaded(file, picture);
                },
                Qt::QueuedConnection);
        });
    }
    return rowPicture(std::nullopt);
}

void GuideSearchPanel::thumbnailLoaded(const std::filesystem::path& file, const std::optional<QImage>& picture)
{
    // A picture that can't be read keeps the grey box, silently.
    const QPixmap tile = rowPicture(picture);
    thumbnails_[file] = tile;
    const QString key = QString::fromStdString(file.string());
    for (int row = 0; row < list_->count(); ++row)
        if (QListWidgetItem* item = list_->item(row); item->data(Qt::UserRole).toString() == key)
            item->setIcon(rowIcon(tile));
}

bool GuideSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down: model_.moveSelection(1); return true;
        case Qt::Key_Up: model_.moveSelection(-1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: model_.pick(); return true;
        case Qt::Key_Escape:
            if (model_.onCancel)
                model_.onCancel();
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GuideSearchPanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!closingByOwner_ && model_.onCancel)
        model_.onCancel();
}

GuideSearchPanelController::GuideSearchPanelController(ClickSource clicks) : makeClicks_(std::move(clicks))
{
    if (!makeClicks_)
        makeClicks_ = [] { return std::make_unique<X11InputSource>(); };
}

GuideSearchPanelController::~GuideSearchPanelController() { close(); }

QPoint GuideSearchPanelController::placement(QRect element, QSize size, const std::vector<ScreenArea>& screens)
{
    const QRect main = screens.empty() ? QRect() : screens.front().available;
    if (element.isEmpty())
        return {main.left() + main.width() / 2 - size.width() / 2, main.top() + 80};

    QRect area = main;
    for (const ScreenArea& screen : screens) {
        if (screen.frame.intersects(element)) {
            area = screen.available;
            break;
        }
    }
    const int areaBottom = area.top() + area.height();
    const int areaRight = area.left() + area.width();
    int y = element.top() + element.height() + 8; // below the element
    if (y + size.height() > areaBottom)
        y = element.top() - 8 - size.height(); // above it
    y = std::max(y, area.top());
    int x = std::max(element.left(), area.left() + 8);
    x = std::min(x, areaRight - size.width() - 8);
    // Keeping the whole panel on the screen wins over leaving the element free.
    y = std::min(y, areaBottom - 8 - size.height());
    return {x, y};
}

void GuideSearchPanelController::show(GuideSearchModel& model, QRect nextTo)
{
    close();
    if (!nextTo.isEmpty())
        nextTo = logicalFromNative(nextTo);
    panel_ = new GuideSearchPanel(model);
    std::vector<ScreenArea> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens.push_back({primary->geometry(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens.push_back({screen->geometry(), screen->availableGeometry()});
    }
    panel_->move(placement(nextTo, panel_->size(), screens));
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    panel_->search_->setFocus();
    installOutsideClickMonitors();
}

void GuideSearchPanelController::installOutsideClickMonitors()
{
    removeOutsideClickMonitors();
    // Listening, not grabbing: the press still reaches whatever was clicked.
    clicks_ = makeClicks_ ? makeClicks_() : nullptr;
    if (!clicks_)
        return;
    QPointer<GuideSearchPanel> panel = panel_;
    const bool started = clicks_->start([panel](const RawInputEvent& event) {
        // On the source's thread: hand the press to the interface thread,
        // where a closed or deleted picker ignores it.
        if (event.type != RawInputEvent::Type::mouseDown)
            return;
        const QPoint point(static_cast<int>(event.x), static_cast<int>(event.y));
        QMetaObject::invokeMethod(
            panel.data(),
            [panel, point] {
                if (panel)
                    panel->mousePressed(point);
            },
            Qt::QueuedConnection);
    });
    if (!started)
        removeOutsideClickMonitors();
}

void GuideSearchPanelController::removeOutsideClickMonitors()
{
    if (clicks_)
        clicks_->stop(); // no press is reported after this
    clicks_.reset();
}

void GuideSearchPanel::mousePressed(QPoint devicePoint)
{
    if (closingByOwner_ || !isVisible() || model_.isSaving())
        return;
    // The session reports device pixels; the windows are placed in Qt's.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint point(qRound(devicePoint.x() / ratio), qRound(devicePoint.y() / ratio));
    if (frameGeometry().contains(point))
        return;
    // Menus and pop-up lists of this application (the scope menu) are part of the picker.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->frameGeometry().contains(point))
            continue;
        if (window->windowType() == Qt::Popup || QString(window->metaObject()->className()).contains("Menu"))
            return;
    }
    if (model_.onCancel)
        model_.onCancel();
}

void GuideSearchPanelController::close()
{
    removeOutsideClickMonitors();
    if (!panel_)
        return;
    panel_->closingByOwner_ = true;
    panel_->model_.onChange = nullptr;
    panel_->hide();
    panel_->deleteLater();
    panel_ = nullptr;
}

} // namespace quorva
