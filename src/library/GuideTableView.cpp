#include "library/GuideTableView.h"

#include "library/AppIcon.h"
#include "library/GuideActionsMenu.h"
#include "library/GuideDragItem.h"
#include "library/GuideRowText.h"
#include "library/GuideThumbnail.h"
#include "library/HomeModel.h"
#include "library/LibraryLook.h"
#include "library/ToolbarIconButton.h"
#include "look/MotionTimer.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace quorva {

namespace {

constexpr int kPad = 14, kDateWidth = 190, kStatusWidth = 160, kActionsWidth = 96;
constexpr int kThumbW = 48, kThumbH = 30;

using library::fillRounded;
using library::rgb;
using library::strokeRounded;

QFont sized(QFont font, double px, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(int(px));
    font.setWeight(weight);
    return font;
}

struct RowGeometry {
    QRectF guide, date, status, actions, thumb, icon, exportButton, more;

    explicit RowGeometry(const QRectF& row)
    {
        const QRectF inner = row.adjusted(kPad, 0, -kPad, 0);
        actions = QRectF(inner.right() - kActionsWidth, inner.top(), kActionsWidth, inner.height());
        status = QRectF(actions.left() - kStatusWidth, inner.top(), kStatusWidth, inner.height());
        date = QRectF(status.left() - kDateWidth, inner.top(), kDateWidth, inner.height());
        guide = QRectF(inner.left(), inner.top(), std::max(0.0, date.left() - inner.left()), inner.height());
        thumb = QRectF(guide.left(), guide.center().y() - kThumbH / 2.0, kThumbW, kThumbH);
        icon = QRectF(thumb.right() + 12, guide.center().y() - 9, 18, 18);
        more = QRectF(actions.right() - 32, actions.center().y() - 16, 32, 32);
        exportButton = QRectF(more.left() - 2 - 32, more.top(), 32, 32);
    }
};

struct PillLook {
    QString text;
    QColor fg, bg;
    bool button = false;
    bool spinner = false;
};

PillLook pillLook(GuideStatus status, bool published)
{
    switch (status) {
    // Tinted text on a wash of the same tint; in dark, a light tint on a deep wash.
    case GuideStatus::generating:
        return {"Writing steps\u2026", adaptiveColor(0xB25E09, 0xF0A24A).current(),
                adaptiveColor(0xFFF4E5, 0x3A2A14).current(), false, true};
    case GuideStatus::completed:
        return published ? PillLook{"Published", adaptiveColor(0x0062B8, 0x8DB2F5).current(),
                                    adaptiveColor(0xE8F2FC, 0x1E2A44).current()}
                         : PillLook{"Ready", adaptiveColor(0x1A7F37, 0x5FD37A).current(),
                                    adaptiveColor(0xEAF6EC, 0x1D3324).current()};
    case GuideStatus::notGenerated: return {"Generate", Palette::ink().current(), Palette::surface().current(), true};
    }
    return {};
}

QRectF pillRect(const QRectF& status, const PillLook& look, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(look.text) + (look.spinner ? 16 : 0) + (look.button ? 20 : 16);
    const double height = look.button ? 22 : 22;
    return QRectF(status.left(), status.center().y() - height / 2, width, height);
}

} // namespace

// The rows as a flat list; the view paints them through the delegate.
class GuideListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int turn = 0; // the writing mark's angle, a step each tick
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(sessions.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(sessions.size()))
            return {};
        const auto& session = sessions[std::size_t(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QString::fromStdString(displayTitle(session));
        if (role == Qt::AccessibleDescriptionRole && host) {
            // What the row shows, for assistive technology; "selected" when checked.
            const GuideStatus status = host->guideStatus(session.id);
            std::string text = guideSubtitle(session, status) + ", " + guideDateText(session.createdAt, quorva::now());
            text += status == GuideStatus::generating ? ", Writing steps\u2026"
                    : status == GuideStatus::completed ? (host->isPublished(session.id) ? ", Published" : ", Ready")
                                                        : ", no steps yet";
            if (host->checkedIDs().count(session.id))
                text += ", selected";
            return QString::fromStdString(text);
        }
        return {};
    }
    void reset(std::vector<SessionSummary> rows)
    {
        beginResetModel();
        sessions = std::move(rows);
        endResetModel();
    }
    std::vector<SessionSummary> sessions;
    LibraryHost* host = nullptr;
    int hovered = -1;
    int hoveredButton = 0; // 1: export, 2: "More actions"
};

class GuideRowDelegate : public QStyledItemDelegate {
public:
    GuideRowDelegate(GuideListModel& list, LibraryHost& host, ThumbnailLoader& thumbnails, QObject* parent)
        : QStyledItemDelegate(parent), list_(list), host_(host), thumbnails_(thumbnails)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), GuideTableView::kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& session = list_.sessions[std::size_t(index.row())];
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF row = option.rect;
        const bool selected = host_.checkedIDs().count(session.id) > 0;
        const bool hovering = list_.hovered == index.row();
        const QRectF shape = row.adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected) {
            fillRounded(p, shape, 10, Palette::accentWash().current());
            QColor edge = Palette::accent().current();
            edge.setAlphaF(0.35);
            strokeRounded(p, row, 10, edge, 1);
        } else {
            if (hovering)
                fillRounded(p, shape, 10, Palette::rowHover().current());
            QColor line = Palette::track().current();
            line.setAlphaF(0.7);
            p.fillRect(QRectF(row.left() + kPad, row.bottom() - 1, row.width() - 2 * kPad, 1), line);
        }

        const RowGeometry g(row);
        const GuideStatus status = host_.guideStatus(session.id);
        const QString title = QString::fromStdString(displayTitle(session));

        // Guide column: thumbnail, application icon, title (with the pin badge) over the summary.
        QImage thumb;
        if (session.thumbnailFile)
            thumb = thumbnails_.thumbnail(QString::fromStdString((session.directory / *session.thumbnailFile).string()));
        paintThumbnail(p, g.thumb, thumb, 5);
        p.drawPixmap(g.icon.topLeft(), appIconPixmap(host_.applicationIdentity(session), 18, p.device()->devicePixelRatioF()));
        const double textLeft = g.icon.right() + 12;
        const double textWidth = std::max(0.0, g.guide.right() - textLeft - 8);
        const QFont titleFont = sized(option.font, 14, QFont::Medium);
        const QFont subFont = sized(option.font, 12.5);
        const QFontMetricsF tm(titleFont), sm(subFont);
        const double blockHeight = tm.height() + 2 + sm.height();
        const double top = row.center().y() - blockHeight / 2;
        const bool pinned = host_.pinCount({session.id}) > 0;
        const double titleRoom = textWidth - (pinned ? 20 : 0);
        const QString shownTitle = tm.elidedText(title, Qt::ElideRight, titleRoom);
        p.setFont(titleFont);
        p.setPen(Palette::ink().current());
        p.drawText(QRectF(textLeft, top, titleRoom, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
        if (pinned) {
            const double x = textLeft + tm.horizontalAdvance(shownTitle) + 6;
            p.drawPixmap(QPointF(x, top + (tm.height() - 12) / 2), library::symbolPixmap("pin.fill", Palette::accent().current(), 12));
        }
        p.setFont(subFont);
        p.setPen(Palette::inkSecondary().current());
        p.drawText(QRectF(textLeft, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(QString::fromStdString(guideSubtitle(session, status)), Qt::ElideRight, textWidth));

        // Creation time.
        const QFont body = sized(option.font, 13);
        p.setFont(body);
        p.setPen(Palette::icon().current());
        p.drawText(g.date.adjusted(0, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(guideDateText(session.createdAt, quorva::now())));

        // Status pill.
        const PillLook look = pillLook(status, host_.isPublished(session.id));
        const QFont pillFont = sized(option.font, 11.5, QFont::DemiBold);
        const QRectF pill = pillRect(g.status, look, pillFont);
        if (look.button) {
            fillRounded(p, pill, 6, look.bg);
            strokeRounded(p, pill, 6, Palette::hairline().current(), 1);
        } else {
            fillRounded(p, pill, pill.height() / 2, look.bg);
        }
        p.setFont(pillFont);
        p.setPen(look.fg);
        QRectF textRect = pill.adjusted(look.button ? 10 : 8, 0, look.button ? -10 : -8, 0);
        if (look.spinner) {
            // A small progress mark in the pill's colour.
            const QPointF c(textRect.left() + 5, pill.center().y());
            p.setPen(QPen(look.fg, 1.6, Qt::SolidLine, Qt::RoundCap));
            // Resting while motion is reduced.
            const int turn = MotionTimer::still() ? 0 : list_.turn;
            p.drawArc(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9), (90 - turn) * 16, -270 * 16);
            textRect.setLeft(textRect.left() + 16);
            p.setPen(look.fg);
        }
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, look.text);

        // Actions: export (only for a written guide) and "More actions", each
        // with the icon button's hover fill.
        const bool canExport = status == GuideStatus::completed;
        const auto exportLook = ToolbarIconLook::make(canExport, hovering && list_.hoveredButton == 1, false);
        if (exportLook.fill)
            fillRounded(p, g.exportButton, 7, *exportLook.fill);
        if (const auto moreLook = ToolbarIconLook::make(true, hovering && list_.hoveredButton == 2, false); moreLook.fill)
            fillRounded(p, g.more, 7, *moreLook.fill);
        p.drawPixmap(g.exportButton.center() - QPointF(9, 9),
                     library::symbolPixmap("square.and.arrow.up", exportLook.symbol, 18,
                                           p.device()->devicePixelRatioF()));
        p.drawPixmap(g.more.center() - QPointF(8, 8),
                     library::symbolPixmap("ellipsis", Palette::icon().current(), 16, p.device()->devicePixelRatioF()));
        p.restore();
    }

    QRectF pill(const QRectF& row, const SessionSummary& session, const QFont& font) const
    {
        const RowGeometry g(row);
        return pillRect(g.status, pillLook(host_.guideStatus(session.id), host_.isPublished(session.id)),
                        sized(font, 11.5, QFont::DemiBold));
    }

private:
    GuideListModel& list_;
    LibraryHost& host_;
    ThumbnailLoader& thumbnails_;
};

// --- Header -------------------------------------------------------------------------

HomeTableHeader::HomeTableHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName("tableHeader");
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPad, 0, kPad + 4, 0);
    row->setSpacing(0);
    auto label = [this](const QString& text, int width, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setFont(sized(font(), 12.5, QFont::Medium));
        setLookColor(l, QPalette::WindowText, Palette::inkSecondary());
        l->setAlignment(align | Qt::AlignVCenter);
        if (width)
            l->setFixedWidth(width);
        return l;
    };
    row->addWidget(label("Guide", 0, Qt::AlignLeft), 1);
    auto* sortBox = new QWidget(this);
    sortBox->setFixedWidth(kDateWidth);
    auto* sortRow = new QHBoxLayout(sortBox);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sort_ = new QPushButton("Created at", sortBox);
    sort_->setObjectName("sortButton");
    sort_->setFlat(true);
    sort_->setCursor(Qt::PointingHandCursor);
    sort_->setFont(sized(font(), 12.5, QFont::Medium));
    sort_->setLayoutDirection(Qt::RightToLeft);
    setLookStyleSheet(sort_, "QPushButton { border: none; padding: 0; text-align: left; color: @icon; }");
    connect(sort_, &QPushButton::clicked, this, &HomeTableHeader::sortToggled);
    sortRow->addWidget(sort_);
    sortRow->addStretch(1);
    row->addWidget(sortBox);
    row->addWidget(label("Status", kStatusWidth, Qt::AlignLeft));
    row->addWidget(label("Actions", kActionsWidth, Qt::AlignRight));
    setNewestFirst(true);
    // The chevron is drawn again in the icon ink of a new appearance.
    followLook(this, [this] { setNewestFirst(newestFirst_); });
}

void HomeTableHeader::setNewestFirst(bool newestFirst)
{
    newestFirst_ = newestFirst;
    sort_->setIcon(QIcon(library::symbolPixmap(newestFirst ? "chevron.down" : "chevron.up", Palette::icon().current(), 8, 2)));
    sort_->setIconSize(QSize(8, 8));
    sort_->setToolTip(newestFirst ? "Newest first" : "Oldest first");
}

QAbstractButton* HomeTableHeader::sortButton() const
{
    return sort_;
}

void HomeTableHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), 10, Palette::panel().current());
}

// --- Table --------------------------------------------------------------------------

GuideTableView::GuideTableView(HomeModel& model, LibraryHost& host, ThumbnailLoader& thumbnails, QWidget* parent)
    : QListView(parent), model_(model), host_(host), thumbnails_(thumbnails)
{
    setObjectName("guideTable");
    list_ = new GuideListModel(this);
    list_->host = &host_;
    setModel(list_);
    setItemDelegate(new GuideRowDelegate(*list_, host_, thumbnails_, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; outline: none; }");
    connect(&thumbnails_, &ThumbnailLoader::loaded, viewport(), qOverload<>(&QWidget::update));
    // The "Writing steps…" pills turn while a shown guide is being written.
    spinner_ = new MotionTimer(60, this);
    connect(spinner_, &MotionTimer::timeout, this, [this] {
        list_->turn = (list_->turn + 22) % 360;
        viewport()->update();
    });
    connect(spinner_, &MotionTimer::motionSwitched, viewport(), qOverload<>(&QWidget::update));
}

GuideTableView::~GuideTableView() = default;

void GuideTableView::setSessions(std::vector<SessionSummary> sessions)
{
    const bool writing = std::any_of(sessions.begin(), sessions.end(), [this](const SessionSummary& s) {
        return host_.guideStatus(s.id) == GuideStatus::generating;
    });
    if (writing != spinner_->isWanted())
        writing ? spinner_->start() : spinner_->stop();
    if (sessions == list_->sessions) {
        viewport()->update();
        return;
    }
    list_->reset(std::move(sessions));
}

const std::vector<SessionSummary>& GuideTableView::sessions() const
{
    return list_->sessions;
}

QRect GuideTableView::rowRect(int row) const
{
    return visualRect(list_->index(row));
}

QRect GuideTableView::exportRect(int row) const
{
    return RowGeometry(rowRect(row)).exportButton.toRect();
}

QRect GuideTableView::moreRect(int row) const
{
    return RowGeometry(rowRect(row)).more.toRect();
}

void GuideTableView::openRow(int row)
{
    if (row >= 0 && row < int(list_->sessions.size()))
        model_.open(list_->sessions[std::size_t(row)].id);
    emit acted();
}

void GuideTableView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    pressedRow_ = indexAt(event->position().toPoint()).row();
    pressPos_ = event->position().toPoint();
    dragging_ = false;
    if (pressedRow_ < 0 || event->button() != Qt::LeftButton)
        return;
    const auto& session = list_->sessions[std::size_t(pressedRow_)];
    const RowGeometry g(rowRect(pressedRow_));
    const QPointF at = event->position();
    if (g.more.contains(at)) {
        showMenu(pressedRow_, viewport()->mapToGlobal(g.more.bottomLeft().toPoint()));
        pressedRow_ = -1;
        return;
    }
    if (g.exportButton.contains(at)) {
        if (host_.guideStatus(session.id) == GuideStatus::completed)
            model_.exportGuides(session.id);
        pressedRow_ = -1;
        emit acted();
        return;
    }
    auto* delegate = static_cast<GuideRowDelegate*>(itemDelegate());
    if (host_.guideStatus(session.id) == GuideStatus::notGenerated &&
        delegate->pill(rowRect(pressedRow_), session, font()).contains(at)) {
        host_.generateGuide(session.id);
        pressedRow_ = -1;
        emit acted();
    }
}

void GuideTableView::mouseMoveEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    int button = 0;
    if (row >= 0) {
        const RowGeometry g(rowRect(row));
        button = g.exportButton.contains(event->position()) ? 1 : g.more.contains(event->position()) ? 2 : 0;
    }
    if (row != list_->hovered || button != list_->hoveredButton) {
        list_->hovered = row;
        list_->hoveredButton = button;
        viewport()->setToolTip(button == 1 ? "Export\u2026" : button == 2 ? "More actions" : QString());
        viewport()->update();
    }
    if (pressedRow_ >= 0 && (event->buttons() & Qt::LeftButton) && !dragging_ &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        const int dragged = pressedRow_;
        pressedRow_ = -1;
        startDrag(dragged);
    }
}

void GuideTableView::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    if (event->button() == Qt::LeftButton && row >= 0 && row == pressedRow_ && !dragging_) {
        const auto mods = event->modifiers();
        model_.click(list_->sessions[std::size_t(row)].id,
                     {bool(mods & Qt::ControlModifier), bool(mods & Qt::ShiftModifier)});
        viewport()->update();
        emit acted();
    }
    pressedRow_ = -1;
}

void GuideTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is one more click, as the first one was.
    mousePressEvent(event);
}

void GuideTableView::leaveEvent(QEvent* event)
{
    list_->hovered = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void GuideTableView::keyPressEvent(QKeyEvent* event)
{
    std::optional<HomeModel::Key> key;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace: key = HomeModel::Key::deleteKey; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = HomeModel::Key::returnKey; break;
    case Qt::Key_Escape: key = HomeModel::Key::escape; break;
    default: break;
    }
    if (key && event->modifiers() == Qt::NoModifier && model_.key(*key)) {
        viewport()->update();
        emit acted();
        return;
    }
    if (key) {
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

void GuideTableView::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = indexAt(event->pos()).row();
    if (row >= 0)
        showMenu(row, event->globalPos());
}

void GuideTableView::showMenu(int row, const QPoint& globalPos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName("guideMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const SessionSummary session = list_->sessions[std::size_t(row)];
    populateGuideMenu(*menu, model_, host_, session, [this] { emit acted(); });
    menu->popup(globalPos);
}

void GuideTableView::startDrag(int row)
{
    const SessionSummary session = list_->sessions[std::size_t(row)];
    // A checked row carries every checked guide, like its other commands.
    const auto targets = model_.actionTargets(session.id);
    std::vector<Uuid> ids{session.id};
    for (const auto& id : targets)
        if (id != session.id)
            ids.push_back(id);
    auto* data = new QMimeData;
    data->setData(kGuideDragType, encodeGuideDrag(ids));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The preview: the title with a document symbol on a rounded plate.
    const QString title = QString::fromStdString(displayTitle(session)) +
                          (ids.size() > 1 ? QString(" (+%1)").arg(ids.size() - 1) : QString());
    const QFont f = sized(font(), 13);
    const QFontMetrics m(f);
    const double ratio = devicePixelRatioF();
    QPixmap preview(QSize(std::min(360, m.horizontalAdvance(title) + 16 + 22), m.height() + 16) * ratio);
    preview.setDevicePixelRatio(ratio);
    preview.fill(Qt::transparent);
    {
        QPainter p(&preview);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plate(0, 0, preview.width() / ratio, preview.height() / ratio);
        fillRounded(p, plate, 8, Palette::surface().current());
        p.drawPixmap(QPointF(8, (plate.height() - 14) / 2), library::symbolPixmap("doc.text", Palette::icon().current(), 14, ratio));
        p.setFont(f);
        p.setPen(Palette::ink().current());
        p.drawText(plate.adjusted(30, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, m.elidedText(title, Qt::ElideRight, int(plate.width()) - 38));
    }
    drag->setPixmap(preview);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    emit acted();
}

} // namespace quorva
