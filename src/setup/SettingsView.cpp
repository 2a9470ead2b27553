#include "setup/SettingsView.h"

#include "look/SharedLook.h"

#include "publish/GuidePublisher.h"
#include "setup/OnbLook.h"
#include "setup/QuorvaMark.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quorva {

namespace {

QLabel* settingsText(const QString& value, int pixelSize, QFont::Weight weight, const DualColor& color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    setLookStyleSheet(label, QString("color: %1; background: transparent;").arg(color.token()));
    return label;
}

QString cardStyle(const char* name, int radius)
{
    return QString("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(name, SettingsPalette::card.token(), SettingsPalette::border.token())
        .arg(radius);
}

enum class ButtonKind { blue, grey, dangerOutline };

QPushButton* settingsButton(const QString& title, ButtonKind kind, bool small, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setMinimumHeight(small ? 28 : 34);
    QString style;
    switch (kind) {
    case ButtonKind::blue:
        style = "QPushButton { background: #0075DE; color: white; border: none; border-radius: 6px; padding: 0 14px; "
                "font-weight: 600; } QPushButton:disabled { background: @primaryDisabled; color: @primaryDisabledInk; }";
        break;
    case ButtonKind::grey:
        style = "QPushButton { background: palette(button); color: @ink; border: 1px solid @controlEdge; "
                "border-radius: 6px; padding: 0 14px; } QPushButton:disabled { color: @controlDisabledInk; }";
        break;
    case ButtonKind::dangerOutline:
        style = "QPushButton { background: transparent; color: @danger; border: 1px solid @danger; "
                "border-radius: 6px; padding: 0 14px; }";
        break;
    }
    setLookStyleSheet(button, style);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The About page's mark: a glow behind a tile holding the mark.
class AboutMark : public QWidget {
public:
    explicit AboutMark(QWidget* parent) : QWidget(parent) { setFixedHeight(180); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        QRadialGradient glow(c, 90);
        QColor blue = SettingsPalette::blue.current();
        blue.setAlphaF(0.18f);
        glow.setColorAt(30.0 / 90, blue);
        blue.setAlphaF(0);
        glow.setColorAt(1, blue);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 90, 90);
        const QRectF tile(c.x() - 54, c.y() - 54, 108, 108);
        p.setBrush(QColor(0, 0, 0, 20));
        p.drawRoundedRect(tile.translated(0, 4).adjusted(-2, -2, 2, 2), 27, 27);
        p.setBrush(SettingsPalette::card.current());
        p.drawRoundedRect(tile, 26, 26);
        paintQuorvaSymbol(p, c - QPointF(32, 32), 64, applicationIsDark());
    }
};

// A page's column, as wide as the room allows up to `maxWidth`: at the
// leading edge, or centred.
// An on/off switch: a pill with a round knob, accent-filled when on.
class SwitchBox : public QCheckBox {
public:
    explicit SwitchBox(QWidget* parent) : QCheckBox(parent) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override { return {40, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(1, 1, 38, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? SettingsPalette::blue.current() : Palette::switchOff().current());
        p.drawRoundedRect(track, 11, 11);
        const double x = isChecked() ? track.right() - 20 : track.left() + 2;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, track.top() + 2, 18, 18));
        if (hasFocus()) {
            p.setPen(QPen(SettingsPalette::blue.current(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), 11.5, 11.5);
        }
    }
};

QWidget* pageColumn(QWidget* parent, int maxWidth, QVBoxLayout*& layout, bool centred = false)
{
    auto* page = new QWidget(parent);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(40, 34, 40, 40);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (centred)
        outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    return page;
}

} // namespace

SettingsView::SettingsView(Model model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    setObjectName("settings");
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The sidebar.
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName("settingsSidebar");
    sidebar->setFixedWidth(248);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto* back = new QPushButton("‹  Back to Home", sidebar);
    back->setObjectName("settingsBack");
    back->setToolTip("Back to your guides (Esc)");
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    setLookStyleSheet(back, "QPushButton { text-align: left; padding: 8px 18px; color: palette(highlight); border: none; }");
    connect(back, &QPushButton::clicked, this, [this] {
        if (model_.close)
            model_.close();
    });
    side->addWidget(back);
    list_ = new QListWidget(sidebar);
    list_->setObjectName("settingsPages");
    list_->setFrameShape(QFrame::NoFrame);
    setLookStyleSheet(list_, "QListWidget { background: transparent; } QListWidget::item { padding: 0; margin: 1px 8px; border-radius: 6px; } QListWidget::item:selected { background: rgba(0,117,222,0.14); }");
    for (auto page : kAllSettingsPages) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, int(page));
        auto* row = new QWidget(list_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(14, 0, 16, 0);
        auto* title = new QLabel(row);
        title->setObjectName("rowTitle");
        auto* badge = new QLabel(row);
        badge->setObjectName("rowBadge");
        setLookStyleSheet(badge, QString("color: %1;").arg(SettingsPalette::tertiaryText.token()));
        h->addWidget(title);
        h->addStretch(1);
        h->addWidget(badge);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        item->setSizeHint(QSize(200, 36));
        list_->setItemWidget(item, row);
    }
    list_->setFixedHeight(3 * 36 + 6);
    // The three pages always fit: a scroll bar would only narrow the rows.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A click on empty space never closes the settings: only a page is taken.
        if (row >= 0 && row < int(std::size(kAllSettingsPages)))
            setPage(kAllSettingsPages[row]);
    });
    side->addWidget(list_);
    auto* divider = new QFrame(sidebar);
    divider->setFrameShape(QFrame::HLine);
    setLookStyleSheet(divider, "color: @#E0E0E6/#48484E;");
    side->addWidget(divider);
    const auto actionRow = [&](const char* name, const QString& title, std::function<void()>* action) {
        auto* button = new QPushButton(title, sidebar);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        setLookStyleSheet(button, "QPushButton { text-align: left; padding: 8px 18px; border: none; }"
                              "QPushButton:hover { background: @hover; }");
        connect(button, &QPushButton::clicked, this, [action] {
            if (*action)
                (*action)();
        });
        side->addWidget(button);
    };
    actionRow("settingsShortcuts", "⌨  Keyboard Shortcuts", &model_.showShortcuts);
    actionRow("settingsSetup", "⚙  Permissions && Setup", &model_.showSetup);
    actionRow("settingsReport", "⚑  Report an Issue", &model_.reportIssue);
    side->addStretch(1);
    auto* version = new QLabel(sidebar);
    version->setObjectName("settingsVersion");
    version->setText(QString::fromStdString("Quorva " + (model_.versionText ? model_.versionText() : std::string())));
    version->setContentsMargins(20, 0, 20, 12);
    setLookStyleSheet(version, QString("color: %1;").arg(SettingsPalette::tertiaryText.token()));
    side->addWidget(version);
    root->addWidget(sidebar);

    // The detail.
    auto* detail = new QWidget(this);
    detail->setObjectName("settingsDetail");
    detail->setAutoFillBackground(true);
    {
        setLookColor(detail, QPalette::Window,
                     adaptiveColor(SettingsPalette::background.light, SettingsPalette::background.dark));
    }
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto* bar = new QWidget(detail);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(20, 10, 16, 6);
    navigationTitle_ = settingsText({}, 15, QFont::DemiBold, OnbPalette::ink, bar);
    navigationTitle_->setObjectName("settingsTitle");
    auto* support = settingsButton("✉  Contact Support", ButtonKind::grey, true, bar);
    support->setObjectName("settingsContactSupport");
    support->setToolTip("Contact support");
    connect(support, &QPushButton::clicked, this, &SettingsView::contactSupport);
    barLayout->addWidget(navigationTitle_);
    barLayout->addStretch(1);
    barLayout->addWidget(support);
    detailLayout->addWidget(bar);
    pages_ = new QStackedWidget(detail);
    for (QWidget* page : {makeCloudPage(), makePrivacyPage(), makeAboutPage()}) {
        auto* scroll = new QScrollArea(pages_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(page);
        scroll->viewport()->setAutoFillBackground(false);
        page->setAutoFillBackground(false);
        pages_->addWidget(scroll);
    }
    detailLayout->addWidget(pages_, 1);
    root->addWidget(detail, 1);
    setPage(SettingsPage::cloudSync);
}

QWidget* SettingsView::makeCloudPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(this, 760, layout);
    page->setObjectName("cloudPage");
    layout->addWidget(settingsText("Cloud Storage", 24, QFont::Bold, OnbPalette::ink, page));
    layout->addSpacing(6);
    layout->addWidget(settingsText("Connect your own cloud storage to save your guides there. Quorva saves finished guides "
                           "(PDF, HTML page and more) to a Quorva folder; your recordings stay on this computer.",
                           14, QFont::Normal, SettingsPalette::secondaryText, page));
    layout->addSpacing(24);
    cloudCards_ = new QWidget(page);
    new QGridLayout(cloudCards_);
    layout->addWidget(cloudCards_);
    layout->addSpacing(18);
    layout->addWidget(settingsText("Sign-ins are stored in your keyring. Quorva never sees your password.", 13,
                           QFont::Normal, SettingsPalette::tertiaryText, page));
    layout->addStretch(1);
    return page;
}

void SettingsView::refreshCloud()
{
    // Rebuilt only when a card would show something else.
    std::vector<CloudCardContent> cards;
    for (IntegrationProvider provider : cloudPageOrder())
        cards.push_back(model_.card ? model_.card(provider) : CloudCardContent{});
    if (cards == shownCards_ && !cards.empty())
        return;
    shownCards_ = cards;
    auto* grid = static_cast<QGridLayout*>(cloudCards_->layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        // A card's own button may be what is running now: gone from the page
        // at once, deleted once the event has ended.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    int index = 0;
    for (IntegrationProvider provider : cloudPageOrder()) {
        const CloudCardContent& c = cards[std::size_t(index)];
        auto* card = new QFrame(cloudCards_);
        card->setObjectName("cloudCard");
        setLookStyleSheet(card, cardStyle("cloudCard", 14));
        card->setMinimumHeight(180);
        card->setAccessibleName(QString::fromStdString(c.name));
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(18, 18, 18, 18);
        v->setSpacing(0);
        auto* header = new QHBoxLayout();
        auto* logo = new QLabel(QString::fromStdString(c.name.substr(0, 1)), card);
        logo->setFixedSize(48, 48);
        logo->setAlignment(Qt::AlignCenter);
        setLookStyleSheet(logo, QString("background: %1; border-radius: 12px; font-size: 20px; font-weight: 700; color: @icon;")
                                .arg(SettingsPalette::logoTile.token()));
        header->addWidget(logo);
        header->addStretch(1);
        if (c.pill) {
            const bool connected = *c.pill == "Connected";
            auto* pill = new QLabel(QString::fromStdString(connected ? "● " + *c.pill : *c.pill), card);
            pill->setObjectName("cloudPill");
            pill->setFixedHeight(22);
            setLookStyleSheet(pill, QString("background: %1; color: %2; border-radius: 11px; padding: 0 8px; font-weight: 600;")
                                    .arg(connected ? SettingsPalette::connectedPill.token()
                                                   : SettingsPalette::neutralPill.token(),
                                         connected ? SettingsPalette::green.token()
                                                   : SettingsPalette::secondaryText.token()));
            header->addWidget(pill, 0, Qt::AlignTop);
        }
        v->addLayout(header);
        v->addSpacing(14);
        v->addWidget(settingsText(QString::fromStdString(c.name), 17, QFont::DemiBold, OnbPalette::ink, card));
        v->addSpacing(4);
        auto* subtitle = settingsText(QString::fromStdString(c.subtitle), 13, QFont::Normal,
                              c.showsProblem ? SettingsPalette::red : SettingsPalette::secondaryText, card);
        subtitle->setObjectName("cloudSubtitle");
        subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 3 + 2);
        v->addWidget(subtitle);
        v->addStretch(1);
        v->addSpacing(14);
        auto* actions = new QHBoxLayout();
        actions->setSpacing(8);
        if (!c.primary.empty()) {
            auto* primary = settingsButton(QString::fromStdString(c.primary), ButtonKind::blue, true, card);
            primary->setObjectName("cloudPrimary");
            primary->setEnabled(c.primaryEnabled);
            connect(primary, &QPushButton::clicked, this, [this, provider] {
                if (model_.connect)
                    model_.connect(provider);
                refresh();
            });
            actions->addWidget(primary);
        }
        if (c.showsCancel) {
            auto* cancel = settingsButton("Cancel", ButtonKind::grey, true, card);
            connect(cancel, &QPushButton::clicked, this, [this, provider] {
                if (model_.cancel)
                    model_.cancel(provider);
                refresh();
            });
            actions->addWidget(cancel);
        }
        if (c.showsOpenFolder) {
            auto* open = settingsButton("Open folder", ButtonKind::grey, true, card);
            connect(open, &QPushButton::clicked, this, [this, provider] {
                if (model_.openFolder)
                    model_.openFolder(provider);
            });
            actions->addWidget(open);
        }
        if (c.showsDisconnect) {
            auto* disconnect = settingsButton("Disconnect", ButtonKind::dangerOutline, true, card);
            connect(disconnect, &QPushButton::clicked, this, [this, provider] {
                if (model_.disconnect)
                    model_.disconnect(provider);
                refresh();
            });
            actions->addWidget(disconnect);
        }
        actions->addStretch(1);
        v->addLayout(actions);
        if (c.opacity < 1) {
            // Dimmed: the card's texts and controls drawn lighter.
            setLookStyleSheet(card, cardStyle("cloudCard", 14) + " QLabel, QPushButton { color: " + SettingsPalette::tertiaryText.token() + "; }");
        }
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
}

QWidget* SettingsView::makePrivacyPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(this, 640, layout);
    page->setObjectName("privacyPage");
    layout->addWidget(settingsText("Privacy", 24, QFont::Bold, OnbPalette::ink, page));
    layout->addSpacing(6);
    layout->addWidget(settingsText("Everything Quorva records stays on this computer. Guides are made here, and only what you "
                           "export or share leaves it.",
                           14, QFont::Normal, SettingsPalette::secondaryText, page));
    layout->addSpacing(24);
    auto* card = new QFrame(page);
    card->setObjectName("privacyCard");
    setLookStyleSheet(card, cardStyle("privacyCard", 12));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(8);
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(settingsText("Hide passwords and emails automatically", 14, QFont::DemiBold, OnbPalette::ink, card));
    texts->addWidget(settingsText("New guides pixelate password, email and username fields, and any email address on screen. "
                          "Step text says “your email address” instead of quoting it.",
                          13, QFont::Normal, SettingsPalette::secondaryText, card));
    row->addLayout(texts, 1);
    row->addSpacing(16);
    privacySwitch_ = new SwitchBox(card);
    privacySwitch_->setObjectName("privacySwitch");
    privacySwitch_->setAccessibleName("Hide passwords and emails automatically");
    connect(privacySwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (model_.setHidesSignIn && (!model_.hidesSignIn || model_.hidesSignIn() != on))
            model_.setHidesSignIn(on);
        // The sidebar's badge follows the switch at once.
        refresh();
    });
    row->addWidget(privacySwitch_, 0, Qt::AlignTop);
    v->addLayout(row);
    v->addSpacing(6);
    v->addWidget(settingsText("Hidden areas can be moved or removed in the editor. Exports always show them hidden; your "
                      "recording isn’t changed.",
                      13, QFont::Normal, SettingsPalette::tertiaryText, card));
    layout->addWidget(card);
    layout->addStretch(1);
    return page;
}

QWidget* SettingsView::makeAboutPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = pageColumn(this, 560, layout, true);
    page->setObjectName("aboutPage");
    layout->addWidget(new AboutMark(page));
    const auto centred = [&](QLabel* label) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        return label;
    };
    layout->addSpacing(6);
    centred(settingsText("Quorva", 28, QFont::Bold, OnbPalette::ink, page));
    layout->addSpacing(4);
    centred(settingsText(QString::fromStdString("Version " + (model_.versionText ? model_.versionText() : std::string()) +
                                        " · for Linux desktops (X11)"),
                 14, QFont::Normal, SettingsPalette::tertiaryText, page))
        ->setObjectName("aboutVersion");
    layout->addSpacing(10);
    centred(settingsText("Show it once. Get a step-by-step guide.", 14, QFont::Normal, SettingsPalette::secondaryText, page));
    layout->addSpacing(22);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    updatesButton_ = settingsButton("Check for updates", ButtonKind::blue, false, page);
    updatesButton_->setObjectName("aboutCheckUpdates");
    connect(updatesButton_, &QPushButton::clicked, this, [this] {
        if (model_.checkForUpdates)
            model_.checkForUpdates();
    });
    auto* whatsNew = settingsButton("What’s new", ButtonKind::grey, false, page);
    connect(whatsNew, &QPushButton::clicked, this, [this] {
        if (model_.openAddress)
            model_.openAddress(model_.links.changeLog);
    });
    buttons->addWidget(updatesButton_);
    buttons->addWidget(whatsNew);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addSpacing(6);
    updatesNote_ = centred(settingsText({}, 12, QFont::Normal, SettingsPalette::tertiaryText, page));
    updatesNote_->setObjectName("aboutUpdatesNote");
    layout->addSpacing(22);
    auto* links = new QFrame(page);
    links->setObjectName("aboutLinks");
    setLookStyleSheet(links, cardStyle("aboutLinks", 12));
    auto* lv = new QVBoxLayout(links);
    lv->setContentsMargins(6, 0, 6, 0);
    lv->setSpacing(0);
    struct Link {
        QString symbol, title, detail;
        std::function<void()> open;
    };
    const auto opener = [this](std::string address) {
        return [this, address] {
            if (model_.openAddress)
                model_.openAddress(address);
        };
    };
    const Link rows[] = {
        {"⌂", QString::fromStdString(model_.links.webSiteName), {}, opener(model_.links.webSite)},
        {"✉", "Contact support", QString::fromStdString(model_.links.supportAddress), [this] { contactSupport(); }},
        {"⊘", "Privacy policy", {}, opener(model_.links.privacyPolicy)},
        {"≡", "Terms & acknowledgements", {}, opener(model_.links.terms)},
    };
    bool first = true;
    for (const Link& link : rows) {
        if (!first) {
            auto* line = new QFrame(links);
            line->setFixedHeight(1);
            setLookStyleSheet(line, QString("background: %1; margin: 0 12px;").arg(SettingsPalette::border.token()));
            lv->addWidget(line);
        }
        first = false;
        QString label = link.symbol + "   " + link.title;
        auto* button = new QPushButton(links);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        auto* h = new QHBoxLayout(button);
        h->setContentsMargins(12, 0, 12, 0);
        auto* title = settingsText(label, 14, QFont::Normal, OnbPalette::ink, button);
        title->setWordWrap(false);
        h->addWidget(title);
        h->addStretch(1);
        if (!link.detail.isEmpty()) {
            auto* detail = settingsText(link.detail, 13, QFont::Normal, SettingsPalette::tertiaryText, button);
            detail->setWordWrap(false);
            h->addWidget(detail);
        }
        h->addWidget(settingsText("↗", 11, QFont::DemiBold, SettingsPalette::tertiaryText, button));
        setLookStyleSheet(button, "QPushButton { border: none; background: transparent; }");
        connect(button, &QPushButton::clicked, this, link.open);
        lv->addWidget(button);
    }
    layout->addWidget(links);
    layout->addSpacing(24);
    centred(settingsText("Made with ❤️ to solve one very real pain: writing step-by-step guides by hand. If Quorva saved you "
                 "from typing “click the blue button” one more time, it did its job.",
                 13, QFont::Normal, SettingsPalette::secondaryText, page));
    layout->addSpacing(10);
    centred(settingsText("© Quorva. Quorva is built with Qt, llama.cpp and whisper.cpp under their licences.", 11,
                 QFont::Normal, SettingsPalette::tertiaryText, page));
    layout->addStretch(1);
    return page;
}

void SettingsView::setPage(SettingsPage page)
{
    page_ = page;
    refresh();
}

QString SettingsView::rowText(SettingsPage page) const
{
    const int row = int(page);
    return list_->item(row) ? list_->item(row)->data(Qt::AccessibleTextRole).toString() : QString();
}

void SettingsView::refresh()
{
    const bool connected = model_.hasConnection && model_.hasConnection();
    const bool hides = !model_.hidesSignIn || model_.hidesSignIn();
    const QSignalBlocker block(list_);
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const auto page = SettingsPage(item->data(Qt::UserRole).toInt());
        const QString title = QString::fromStdString(settingsPageTitle(page));
        const auto status = settingsPageStatus(page, connected, hides);
        const QString symbol = page == SettingsPage::cloudSync ? "☁" : page == SettingsPage::privacy ? "◑" : "ℹ";
        QWidget* widget = list_->itemWidget(item);
        widget->findChild<QLabel*>("rowTitle")->setText(symbol + "  " + title);
        widget->findChild<QLabel*>("rowBadge")->setText(QString::fromStdString(status.value_or("")));
        item->setData(Qt::AccessibleTextRole, title + (status ? " " + QString::fromStdString(*status) : QString()));
    }
    list_->setCurrentRow(int(page_));
    pages_->setCurrentIndex(int(page_));
    navigationTitle_->setText(QString::fromStdString(settingsPageTitle(page_)));
    if (privacySwitch_) {
        const QSignalBlocker blockSwitch(privacySwitch_);
        privacySwitch_->setChecked(hides);
    }
    const auto reason = model_.updatesUnavailableReason ? model_.updatesUnavailableReason() : std::nullopt;
    updatesButton_->setEnabled(!reason);
    updatesNote_->setText(QString::fromStdString(reason.value_or("")));
    updatesNote_->setVisible(reason.has_value());
    refreshCloud();
}

void SettingsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (model_.close)
            model_.close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A new message to the support address; an address that isn't a plain one
// (a setting with a "?attach=" riding along) is not handed on, and the user
// is told why nothing opened.
void SettingsView::contactSupport()
{
    if (const auto mailto = model_.links.supportMailto()) {
        if (model_.openAddress)
            model_.openAddress(*mailto);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, "Contact support",
                                QString::fromStdString(MakerLinks::supportAddressRefused), QMessageBox::Ok, this);
    box->setObjectName("supportAddressRefused");
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace quorva
