#include "publish/IntegrationsList.h"

#include "look/MotionTimer.h"
#include "look/SharedLook.h"

#include "publish/IntegrationStore.h"
#include "publish/ShareGuidePDF.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {
struct Colours {
    const char* fill;
    const char* border;
};

Colours cardColours(IntegrationCard::Look look)
{
    switch (look) {
    case IntegrationCard::Look::muted: return {"@panel", "@track"};
    case IntegrationCard::Look::connected: return {"rgba(52,199,89,15)", "rgba(52,199,89,77)"};
    case IntegrationCard::Look::authorizing: return {"@accentWash", "@selectionEdge"};
    case IntegrationCard::Look::plain: return {"@surface", "@track"};
    }
    return {"@surface", "@track"};
}

Colours pillColours(IntegrationCard::Pill pill)
{
    switch (pill) {
    case IntegrationCard::Pill::comingSoon: return {"@hover", "@icon"};
    case IntegrationCard::Pill::connected: return {"rgba(52,199,89,31)", "@#248A3D/#5FD37A"};
    case IntegrationCard::Pill::waiting: return {"@selection", "@selectionInk"};
    case IntegrationCard::Pill::failed: return {"rgba(180,35,24,26)", "@danger"};
    case IntegrationCard::Pill::notConnected:
    case IntegrationCard::Pill::unavailable: return {"@well", "@inkSecondary"};
    }
    return {"@well", "@inkSecondary"};
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}
} // namespace

IntegrationsList::IntegrationsList(IntegrationStore& store, std::vector<IntegrationProvider> offered, int columns,
                                   DesktopHandoff* desktop, QWidget* parent)
    : QWidget(parent), store_(store), offered_(std::move(offered)), columns_(columns >= 2 ? columns : 1),
      desktop_(desktop)
{
    setObjectName("integrationsList");
    std::erase_if(offered_, [](IntegrationProvider p) { return !providerIsOfferedHere(p); });
    grid_ = new QGridLayout(this);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(columns_ >= 2 ? 10 : 8);
    grid_->setContentsMargins(0, 0, 0, 0);
    observer_ = store_.addObserver([this] {
        // Rebuilt after the current event: a card's own button may be what changed the store.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
}

IntegrationsList::~IntegrationsList()
{
    store_.removeObserver(observer_);
}

void IntegrationsList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        for (auto provider : kAllIntegrationProviders)
            if (store_.connection(provider).isConnected())
                store_.checkStorage(provider);
    });
}

void IntegrationsList::rebuild()
{
    while (auto* item = grid_->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto reason = store_.signInUnavailableReason();
    int index = 0;
    for (auto provider : offered_) {
        const auto card = IntegrationCard::make(provider, store_.connection(provider), store_.storageFolder(provider),
                                                reason);
        grid_->addWidget(makeCard(card), index / columns_, index % columns_, Qt::AlignTop);
        ++index;
    }
    for (int c = 0; c < columns_; ++c)
        grid_->setColumnStretch(c, 1);
    grid_->setRowStretch(grid_->rowCount(), 1);
}

QWidget* IntegrationsList::makeCard(const IntegrationCard& card)
{
    const auto provider = card.provider;
    auto* frame = new QFrame;
    frame->setObjectName(q("card-" + providerIdentifier(provider)));
    const auto colours = cardColours(card.look);
    setLookStyleSheet(frame, QString("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(frame->objectName(), colours.fill, colours.border));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* logo = new QLabel(card.provider == IntegrationProvider::box ? "▣" : "☁");
    logo->setFixedSize(36, 36);
    logo->setAlignment(Qt::AlignCenter);
    setLookStyleSheet(logo, QString("background: @surface; border: 1px solid @track; border-radius: 9px; font-size: 18px; "
                                "color: %1;")
                            .arg(card.dimmed ? "@inkTertiary" : "@icon"));
    header->addWidget(logo);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(q(card.title));
    setLookStyleSheet(title, QString("font-size: 14px; font-weight: 600; color: %1; border: none; background: transparent;")
                             .arg(card.dimmed ? "@inkSecondary" : "@ink"));
    title->setWordWrap(true);
    titles->addWidget(title);
    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(5);
    const auto pill = pillColours(card.pill);
    if (card.pill == IntegrationCard::Pill::waiting) {
        auto* spinner = new QProgressBar;
        spinner->setObjectName("waitingBar");
        makeBusyBar(spinner);
        spinner->setFixedSize(28, 8);
        pillRow->addWidget(spinner);
    }
    auto* status = new QLabel(q((card.pill == IntegrationCard::Pill::connected ? "● " : "") + card.status));
    status->setObjectName("status");
    setLookStyleSheet(status, QString("font-size: 11.5px; font-weight: 600; color: %1; background: %2; border: none; "
                                  "border-radius: 8px; padding: 2px 8px;")
                              .arg(pill.border, pill.fill));
    pillRow->addWidget(status);
    pillRow->addStretch(1);
    titles->addLayout(pillRow);
    header->addLayout(titles, 1);

    if (card.action == IntegrationCard::Action::manage) {
        auto* manage = new QToolButton;
        manage->setText("Manage");
        manage->setObjectName("action");
        manage->setAccessibleName(q(card.accessibleName));
        manage->setPopupMode(QToolButton::InstantPopup);
        setLookStyleSheet(manage, "QToolButton { font-weight: 600; padding: 0 12px; min-height: 34px; background: @surface; "
                              "border: 1px solid @hairline; border-radius: 9px; } "
                              "QToolButton::menu-indicator { image: none; }");
        auto* menu = new QMenu(manage);
        if (card.account)
            menu->addAction(q(*card.account))->setEnabled(false);
        menu->addSeparator();
        menu->addAction("Disconnect", this, [this, provider] { store_.disconnect(provider); });
        manage->setMenu(menu);
        header->addWidget(manage);
    } else if (card.action != IntegrationCard::Action::none) {
        auto* button = new QPushButton(q(card.actionLabel));
        button->setObjectName("action");
        button->setAccessibleName(q(card.accessibleName));
        const bool tinted = card.action == IntegrationCard::Action::setUp;
        setLookStyleSheet(button, tinted ? "QPushButton { background: @selection; color: @selectionInk; border: 1px solid @selectionEdge; "
                                       "border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
                                     : "QPushButton { background: @surface; color: @ink; border: 1px solid @hairline; "
                                       "border-radius: 8px; padding: 6px 14px; font-weight: 600; }");
        const auto action = card.action;
        connect(button, &QPushButton::clicked, this, [this, provider, action] {
            if (action == IntegrationCard::Action::cancel)
                store_.cancel(provider);
            else
                store_.connect(provider);
        });
        header->addWidget(button);
    }
    column->addLayout(header);

    if (card.message) {
        auto* message = new QLabel(q(*card.message));
        message->setObjectName("message");
        message->setWordWrap(true);
        message->setContentsMargins(48, 0, 0, 0);
        setLookStyleSheet(message, QString("color: %1; border: none; background: transparent;")
                                   .arg(card.pill == IntegrationCard::Pill::failed ? "@danger" : "@inkSecondary"));
        column->addWidget(message);
    }
    if (card.folder) {
        auto* note = new QFrame;
        note->setObjectName("folderNote");
        setLookStyleSheet(note, card.folder->organisation
                                ? "QFrame#folderNote { background: rgba(52,199,89,20); border: 1px solid rgba(52,199,89,64); border-radius: 9px; }"
                                : "QFrame#folderNote { background: @well; border: 1px solid rgba(94,94,102,64); border-radius: 9px; }");
        auto* noteColumn = new QVBoxLayout(note);
        noteColumn->setContentsMargins(10, 10, 10, 10);
        noteColumn->setSpacing(8);
        auto* heading = new QLabel(q(card.folder->heading));
        heading->setObjectName("folderHeading");
        setLookStyleSheet(heading, "font-size: 12.5px; font-weight: 600; color: @ink; border: none; background: transparent;");
        heading->setWordWrap(true);
        noteColumn->addWidget(heading);
        auto* text = new QLabel(q(card.folder->text));
        text->setWordWrap(true);
        setLookStyleSheet(text, "color: @icon; border: none; background: transparent;");
        noteColumn->addWidget(text);
        if (card.folder->webURL) {
            auto* open = new QPushButton("Open in Google Drive");
            open->setObjectName("openFolder");
            const std::string url = *card.folder->webURL;
            connect(open, &QPushButton::clicked, this, [this, url] {
                if (desktop_)
                    desktop_->openWebAddress(url);
            });
            auto* row = new QHBoxLayout;
            row->setContentsMargins(20, 0, 0, 0);
            row->addWidget(open);
            row->addStretch(1);
            noteColumn->addLayout(row);
        }
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(48, 0, 0, 0);
        indent->addWidget(note);
        column->addLayout(indent);
    }
    return frame;
}

} // namespace quorva
