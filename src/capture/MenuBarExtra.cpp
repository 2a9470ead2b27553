#include "capture/MenuBarExtra.h"

#include "platform/StatusNotifierItem.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtCore/QTimer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <algorithm>

namespace quorva {
namespace {

QPixmap drawIcon(const MenuBarLabel& label)
{
    constexpr int size = 44; // double density of a 22-point tray slot
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (label.kind) {
    case MenuBarLabel::Kind::recordingClock:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 59, 48));
        p.drawEllipse(QRectF(6, 6, 32, 32));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(16, 16, 12, 12));
        break;
    case MenuBarLabel::Kind::hourglass: {
        QPainterPath glass;
        glass.moveTo(12, 6);
        glass.lineTo(32, 6);
        glass.lineTo(22, 22);
        glass.lineTo(32, 38);
        glass.lineTo(12, 38);
        glass.lineTo(22, 22);
        glass.closeSubpath();
        p.setPen(QPen(QColor(60, 60, 67), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(glass);
        break;
    }
    case MenuBarLabel::Kind::icon:
        p.setPen(QPen(QColor(60, 60, 67), 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(7, 7, 30, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 67));
        p.drawEllipse(QRectF(15, 15, 14, 14));
        break;
    }
    return pixmap;
}

} // namespace

MenuBarExtra::MenuBarExtra(QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), tray_(std::make_unique<QSystemTrayIcon>())
{
    tray_->setContextMenu(menu_.get());
    tray_->setIcon(iconFor(label_));
    tray_->setToolTip(QStringLiteral("Quorva"));
    setInputs(MenuBarInputs{});
}

MenuBarExtra::~MenuBarExtra()
{
    tray_->setContextMenu(nullptr);
}

void MenuBarExtra::show(int pollMs)
{
    shown_ = true;
    if (!probe_ && !sni_) {
        // Qt's own icon picks its kind of tray once, at start-up: the D-Bus
        // item is published here so that a watcher that comes later finds it.
        sni_ = std::make_unique<StatusNotifierItem>(QStringLiteral("quorva"), QStringLiteral("Quorva"));
        connect(sni_.get(), &StatusNotifierItem::registeredChanged, this, &MenuBarExtra::checkTray);
        connect(sni_.get(), &StatusNotifierItem::activated, this, &MenuBarExtra::openLibraryRequested);
        connect(sni_.get(), &StatusNotifierItem::contextMenuRequested, this,
                [this](int x, int y) { menu_->popup(QPoint(x, y)); });
        connect(sni_.get(), &StatusNotifierItem::entryChosen, this, [this](int index) {
            const QList<QAction*> actions = menu_->actions();
            if (index >= 0 && index < actions.size() && actions[index]->isEnabled())
                actions[index]->trigger();
        });
        sni_->setIcon(drawIcon(label_).toImage());
        publishToBus();
        if (!sni_->start())
            sni_.reset();
    }
    const bool onBus = sni_ && sni_->registered();
    trayAvailable_ = probe_ ? probe_() : onBus || QSystemTrayIcon::isSystemTrayAvailable();
    if (trayAvailable_ && !onBus)
        tray_->show();
    emit trayAvailabilityChanged(trayAvailable_);
    if (!poll_) {
        poll_ = new QTimer(this);
        connect(poll_, &QTimer::timeout, this, &MenuBarExtra::checkTray);
    }
    poll_->start(pollMs);
}

void MenuBarExtra::checkTray()
{
    if (!shown_)
        return;
    const bool onBus = sni_ && sni_->registered();
    // With a D-Bus tray the published item is the icon; Qt's own shows only
    // in an XEmbed tray, so the icon never shows twice.
    const bool xembed = !onBus && (probe_ ? probe_() : QSystemTrayIcon::isSystemTrayAvailable());
    const bool available = onBus || xembed;
    if (onBus)
        tray_->hide();
    if (available == trayAvailable_ && (onBus || tray_->isVisible() == xembed))
        return;
    const bool changed = available != trayAvailable_;
    trayAvailable_ = available;
    // Hidden and shown again, the icon docks into the tray that is there now.
    tray_->hide();
    if (xembed)
        tray_->show();
    if (changed)
        emit trayAvailabilityChanged(available);
}

QIcon MenuBarExtra::iconFor(const MenuBarLabel& label)
{
    return QIcon(drawIcon(label));
}

void MenuBarExtra::setInputs(const MenuBarInputs& inputs)
{
    auto items = menuBarItems(inputs);
    auto label = menuBarLabel(inputs);
    if (hasInputs_ && items == items_ && label == label_)
        return;
    // The recording clock in the Stop item ticks every second: the items keep
    // their actions and change only their texts then, so a menu the person
    // has open stays open under the pointer (a rebuild closes it).
    const bool sameShape = hasInputs_ && items.size() == items_.size()
                           && std::equal(items.begin(), items.end(), items_.begin(),
                                         [](const MenuBarItem& a, const MenuBarItem& b) {
                                             return a.kind == b.kind && a.action == b.action;
                                         });
    hasInputs_ = true;
    const bool iconChanged = label.kind != label_.kind;
    items_ = std::move(items);
    label_ = std::move(label);
    if (sameShape)
        updateMenu();
    else
        rebuildMenu();
    if (iconChanged)
        tray_->setIcon(iconFor(label_));
    // A tray slot is a square: the recording clock goes into the tooltip and
    // into the Stop item of the menu.
    tray_->setToolTip(toolTip());
    if (sni_) {
        if (iconChanged)
            sni_->setIcon(drawIcon(label_).toImage());
        publishToBus();
    }
}

QString MenuBarExtra::toolTip() const
{
    return label_.kind == MenuBarLabel::Kind::recordingClock
               ? QStringLiteral("Quorva — recording %1").arg(QString::fromStdString(label_.text))
               : QStringLiteral("Quorva");
}

void MenuBarExtra::publishToBus()
{
    if (!sni_)
        return;
    std::vector<StatusNotifierItem::MenuEntry> entries;
    for (const QAction* action : menu_->actions()) {
        StatusNotifierItem::MenuEntry entry;
        if (action->isSeparator())
            entry.kind = StatusNotifierItem::MenuEntry::Kind::divider;
        entry.label = action->text();
        entry.enabled = action->isEnabled();
        entries.push_back(entry);
    }
    sni_->setMenu(std::move(entries));
    sni_->setToolTip(QStringLiteral("Quorva"), label_.kind == MenuBarLabel::Kind::recordingClock ? toolTip() : QString());
}

void MenuBarExtra::rebuildMenu()
{
    menu_->clear();
    for (const auto& item : items_) {
        switch (item.kind) {
        case MenuBarItem::Kind::divider:
            menu_->addSeparator();
            break;
        case MenuBarItem::Kind::text: {
            QAction* action = menu_->addAction(QString::fromStdString(item.title));
            action->setEnabled(false);
            break;
        }
        case MenuBarItem::Kind::button: {
            QAction* action = menu_->addAction(QString::fromStdString(item.title));
            action->setEnabled(item.enabled);
            if (item.action == MenuBarItem::Action::quit)
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            const auto what = item.action;
            connect(action, &QAction::triggered, this, [this, what] { run(what); });
            break;
        }
        }
    }
}

void MenuBarExtra::updateMenu()
{
    const QList<QAction*> actions = menu_->actions();
    for (std::size_t i = 0; i < items_.size() && i < static_cast<std::size_t>(actions.size()); ++i) {
        const MenuBarItem& item = items_[i];
        if (item.kind == MenuBarItem::Kind::divider)
            continue;
        QAction* action = actions[static_cast<qsizetype>(i)];
        action->setText(QString::fromStdString(item.title));
        action->setEnabled(item.kind == MenuBarItem::Kind::button && item.enabled);
    }
}

void MenuBarExtra::run(MenuBarItem::Action action)
{
    switch (action) {
    case MenuBarItem::Action::toggleRecording:
        emit toggleRecordingRequested();
        break;
    case MenuBarItem::Action::openLibrary:
        emit openLibraryRequested();
        break;
    case MenuBarItem::Action::openPins:
        emit openPinsRequested();
        break;
    case MenuBarItem::Action::quit:
        setQuitChosenFromMenu();
        emit quitRequested();
        break;
    case MenuBarItem::Action::none:
        break;
    }
}

} // namespace quorva
