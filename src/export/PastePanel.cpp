#include "export/PastePanel.h"

#include "model/ShownKeys.h"
#include "platform/X11EveryWorkspace.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quorva {

namespace {

constexpr int kPanelWidth = 380;
constexpr int kTopGap = 40;

// The key a Linux keyboard calls the stored modifier symbol at `at`, if one stands there.
const char* modifierAt(const std::string& text, std::size_t at, std::size_t& length)
{
    for (const auto& [symbol, name] : kShownModifiers) {
        if (text.compare(at, symbol.size(), symbol) == 0) {
            length = symbol.size();
            return name.data();
        }
    }
    return nullptr;
}

bool darkAppearance(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QString hex(QColor c)
{
    return c.name(QColor::HexRgb);
}

QColor tintColor(PastePanelContent::Tint tint, const QPalette& palette)
{
    switch (tint) {
    case PastePanelContent::Tint::orange:
        return QColor(255, 149, 0);
    case PastePanelContent::Tint::green:
        return QColor(52, 199, 89);
    case PastePanelContent::Tint::accent:
        break;
    }
    return palette.color(QPalette::Highlight);
}

// The phase's icon: a tinted disc with a glyph, so it never depends on an icon theme.
QPixmap iconPixmap(PastePanelContent::Icon icon, QColor tint, qreal ratio)
{
    const int size = 18;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case PastePanelContent::Icon::clipboard:
        p.drawRect(QRectF(6, 5, 6, 8));
        break;
    case PastePanelContent::Icon::download:
        p.drawLine(QPointF(9, 4.5), QPointF(9, 12.5));
        p.drawPolyline(QPolygonF({QPointF(5.5, 9.5), QPointF(9, 13), QPointF(12.5, 9.5)}));
        break;
    case PastePanelContent::Icon::paused:
        p.drawLine(QPointF(7, 5.5), QPointF(7, 12.5));
        p.drawLine(QPointF(11, 5.5), QPointF(11, 12.5));
        break;
    case PastePanelContent::Icon::done:
        p.drawPolyline(QPolygonF({QPointF(5, 9.5), QPointF(8, 12.5), QPointF(13, 6)}));
        break;
    }
    return pixmap;
}

QWidget* makeHint(const std::string& symbols, QWidget* parent)
{
    const bool dark = darkAppearance(parent->palette());
    const QString primary = dark ? "#F2F2F5" : "#1D1D1F";
    const QString hairline = dark ? "#48484E" : "#DCDCE2";
    const QString fill = dark ? "#1E2A44" : "#EEF3FD";
    const QString border = dark ? "#2F4570" : "#C9D7F5";
    const QString capFill = hex(parent->palette().color(QPalette::Base));

    auto* hint = new QFrame(parent);
    hint->setObjectName("shortcutHint");
    hint->setStyleSheet(QString("QFrame#shortcutHint { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(fill, border));
    auto* column = new QVBoxLayout(hint);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* caps = new QHBoxLayout;
    caps->setSpacing(6);
    const auto keys = shortcutHintKeys(symbols);
    QStringList names;
    for (const auto& key : keys) {
        auto* cap = new QLabel(QString::fromStdString(key.cap), hint);
        cap->setObjectName("keyCap");
        cap->setAlignment(Qt::AlignCenter);
        cap->setMinimumSize(40, 34);
        cap->setStyleSheet(QString("QLabel#keyCap { color: %1; background: %2; border: 1px solid %3; "
                                   "border-bottom-width: 2px; border-radius: 7px; padding: 0 8px; "
                                   "font-size: 15px; font-weight: 600; }")
                               .arg(primary, capFill, hairline));
        caps->addWidget(cap);
        names << QString::fromStdString(key.name);
    }
    caps->addStretch(1);
    column->addLayout(caps);
    auto* warning = new QLabel(
        QString("⚠ Not just Ctrl+V: hold all %1 keys together").arg(keys.size()), hint);
    warning->setStyleSheet(
        "color: rgb(138, 90, 0); font-size: 11.5px; font-weight: 600; border: none; background: transparent;");
    column->addWidget(warning);
    hint->setAccessibleName("Paste shortcut: " + names.join(' '));
    return hint;
}

} // namespace

std::vector<HintKey> shortcutHintKeys(const std::string& symbolText)
{
    std::vector<HintKey> keys;
    std::size_t at = 0;
    std::size_t length = 0;
    while (at < symbolText.size()) {
        const char* name = modifierAt(symbolText, at, length);
        if (!name)
            break;
        keys.push_back({name, name});
        at += length;
    }
    if (at < symbolText.size()) {
        const std::string rest = symbolText.substr(at);
        keys.push_back({rest, rest});
    }
    return keys;
}

std::string shortcutDisplayText(const std::string& symbolText)
{
    std::string text;
    for (const auto& key : shortcutHintKeys(symbolText))
        text += (text.empty() ? "" : "+") + key.cap;
    return text;
}

PastePanelContent pastePanelContent(const PasteQueue::Phase& phase, std::size_t pieceCount,
                                    const std::string& shortcutSymbols)
{
    using Kind = PasteQueue::Phase::Kind;
    using C = PastePanelContent;
    const std::string shortcut = shortcutDisplayText(shortcutSymbols);
    C content;
    content.closeHelp = "Hide this window. " + shortcut + " still pastes the guide for 15 minutes.";
    switch (phase.kind) {
    case Kind::idle:
        break;
    case Kind::preparing:
        content.icon = C::Icon::download;
        content.title = "Preparing screenshots…";
        if (phase.total > 0)
            content.progress = std::make_pair(phase.count, phase.total);
        content.buttons = {C::Button::cancel};
        break;
    case Kind::ready:
        content.title = "Steps are ready to paste";
        content.detail = "Paste this guide directly into your GitHub issue, Jira, Notion or your favourite editor: "
                         "click where it should go, then press the keys below. You can close this window; the "
                         "shortcut keeps working for 15 minutes.";
        content.shortcutHint = !shortcutSymbols.empty();
        content.buttons = {C::Button::close};
        break;
    case Kind::pasting:
        content.icon = C::Icon::download;
        content.title = "Your guide is being pasted…";
        content.detail = "Keep this window in front. Press Esc to stop.";
        content.progress = std::make_pair(phase.count, std::max<std::size_t>(pieceCount, 1));
        content.buttons = {C::Button::stop};
        break;
    case Kind::stopped:
        content.icon = C::Icon::paused;
        content.tint = C::Tint::orange;
        content.title = phase.why;
        content.detail = std::to_string(phase.count) + " of " + std::to_string(pieceCount) +
                         " pasted. Click back where it stopped, then press Continue or " + shortcut + ".";
        content.buttons = {C::Button::resume, C::Button::close};
        break;
    case Kind::finished:
        content.icon = C::Icon::done;
        content.tint = C::Tint::green;
        content.title = "Pasted";
        content.detail = "Pictures finish uploading on the site.";
        if (phase.missedTexts > 0) {
            content.icon = C::Icon::paused;
            content.tint = C::Tint::orange;
            content.title = "Not everything was pasted";
            const std::size_t missed = phase.missedTexts + phase.missedPictures;
            content.detail = std::to_string(missed) + " of " + std::to_string(pieceCount)
                             + (pieceCount == 1 ? " piece" : " pieces")
                             + " weren’t taken by that window. Click where the guide should go, then choose Copy "
                               "for Markdown again.";
            content.buttons = {C::Button::close};
        } else if (phase.missedPictures > 0) {
            content.icon = C::Icon::paused;
            content.tint = C::Tint::orange;
            content.title = "Pasted without the pictures";
            content.detail = std::string("That window takes text only, so ")
                             + (phase.missedPictures == 1 ? "the step picture wasn’t"
                                                          : "the " + std::to_string(phase.missedPictures)
                                                                + " step pictures weren’t")
                             + " pasted. To keep them, paste into a page or document that takes pictures, or "
                               "download the guide as a PDF or an HTML page.";
            content.buttons = {C::Button::close};
        }
        break;
    }
    return content;
}

// ---------------------------------------------------------------------------

PastePanelView::PastePanelView(PasteQueue& queue, std::function<QWidget*(QWidget*)> makeWordmark, QWidget* parent)
    : QWidget(parent), queue_(queue)
{
    setFixedWidth(kPanelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    QWidget* wordmark = makeWordmark ? makeWordmark(this) : nullptr;
    if (!wordmark) {
        auto* label = new QLabel("Quorva", this);
        label->setStyleSheet("font-weight: 700; font-size: 15px;");
        wordmark = label;
    }
    wordmark->setFixedHeight(20);
    column->addWidget(wordmark);
    column->addSpacing(2);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    icon_ = new QLabel(this);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    header->addWidget(icon_, 0, Qt::AlignTop);
    header->addWidget(title_, 1);
    column->addLayout(header);

    detail_ = new QLabel(this);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setStyleSheet(
        QString("color: %1; font-size: 12px;").arg(darkAppearance(palette()) ? "#A0A0A8" : "#5E5E66"));
    column->addWidget(detail_);

    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    column->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    stop_ = new QPushButton("Stop", this);
    resume_ = new QPushButton("Continue", this);
    resume_->setDefault(true);
    close_ = new QPushButton("Close", this);
    cancel_ = new QPushButton("Cancel", this);
    for (auto* b : {stop_, resume_, close_, cancel_}) {
        b->setFocusPolicy(Qt::NoFocus); // never pulls the focus from the target
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    connect(stop_, &QPushButton::clicked, this, [this] { queue_.requestStop(); });
    connect(resume_, &QPushButton::clicked, this, [this] { queue_.startPasting(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { queue_.disarm(); });
    connect(&queue_, &PasteQueue::phaseChanged, this, &PastePanelView::refresh);
    connect(&queue_, &PasteQueue::clipsChanged, this, &PastePanelView::refresh);
    connect(&queue_, &PasteQueue::shortcutTextChanged, this, &PastePanelView::refresh);
    refresh();
}

QPushButton* PastePanelView::button(PastePanelContent::Button which) const
{
    switch (which) {
    case PastePanelContent::Button::stop:
        return stop_;
    case PastePanelContent::Button::resume:
        return resume_;
    case PastePanelContent::Button::close:
        return close_;
    case PastePanelContent::Button::cancel:
        return cancel_;
    }
    return nullptr;
}

void PastePanelView::refresh()
{
    const std::size_t count = queue_.clips() ? queue_.clips()->pieces.size() : 0;
    content_ = pastePanelContent(queue_.phase(), count, queue_.shortcutText());

    icon_->setPixmap(iconPixmap(content_.icon, tintColor(content_.tint, palette()), devicePixelRatioF()));
    title_->setText(QString::fromStdString(content_.title));
    detail_->setVisible(content_.detail.has_value());
    detail_->setText(QString::fromStdString(content_.detail.value_or("")));

    // The hint is rebuilt on every change: the keys may be others.
    if (hint_) {
        hint_->hide();
        hint_->setObjectName(QString());
        hint_->deleteLater();
        hint_ = nullptr;
    }
    if (content_.shortcutHint) {
        hint_ = makeHint(queue_.shortcutText(), this);
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(detail_) + 1, hint_);
        hint_->show(); // a child added to a shown window stays hidden unless told
    }

    progress_->setVisible(content_.progress.has_value());
    if (content_.progress) {
        progress_->setRange(0, int(content_.progress->second));
        progress_->setValue(int(std::min(content_.progress->first, content_.progress->second)));
    }
    for (auto which : {PastePanelContent::Button::stop, PastePanelContent::Button::resume,
                       PastePanelContent::Button::close, PastePanelContent::Button::cancel}) {
        const bool shown = std::find(content_.buttons.begin(), content_.buttons.end(), which) != content_.buttons.end();
        button(which)->setVisible(shown);
    }
    close_->setToolTip(QString::fromStdString(content_.closeHelp));
    // The height follows the wrapped texts at the panel's fixed width (a
    // size hint alone leaves a longer text, and the buttons, cut off).
    if (layout()) {
        layout()->activate();
        if (const int height = heightForWidth(kPanelWidth); height > 0)
            setFixedHeight(height);
    }
    if (QWidget* top = window(); top && top != this) {
        adjustSize();
        top->adjustSize();
    }
}

void PastePanelView::close()
{
    if (queue_.phase().is(PasteQueue::Phase::Kind::pasting))
        return;
    // A paste that is over has nothing left to keep: the queue lets its set go.
    if (queue_.phase().is(PasteQueue::Phase::Kind::finished)) {
        queue_.disarm();
        return;
    }
    if (QWidget* top = window())
        top->hide();
}

void PastePanelView::paintEvent(QPaintEvent*)
{
    // A plain edged card: without a compositor, rounded corners of a
    // top-level window would show as squares anyway.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PastePanelView::mousePressEvent(QMouseEvent* event)
{
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void PastePanelView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        emit dragged(event->globalPosition().toPoint() - dragOffset_);
}

// ---------------------------------------------------------------------------

PastePanel::PastePanel(std::function<QWidget*(QWidget*)> makeWordmark, QObject* parent)
    : QObject(parent), makeWordmark_(std::move(makeWordmark))
{
}

PastePanel::~PastePanel()
{
    delete window_.data();
}

void PastePanel::show(PasteQueue& queue)
{
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus);
        window_->setObjectName("pastePanel");
        window_->setWindowTitle("Quorva");
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        window_->setAttribute(Qt::WA_X11DoNotAcceptFocus);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        window_->installEventFilter(this);
    }
    // A new view for every show: it replaces the earlier one.
    if (view_) {
        // It may be the view whose button led here: let it go later.
        view_->hide();
        window_->layout()->removeWidget(view_);
        view_->deleteLater();
    }
    view_ = new PastePanelView(queue, makeWordmark_, window_);
    connect(view_, &PastePanelView::dragged, this, [this](QPoint topLeft) {
        place_ = topLeft;
        if (window_)
            window_->move(topLeft);
    });
    window_->layout()->addWidget(view_);
    window_->adjustSize();
    if (!window_->isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            place_ = QPoint(area.x() + area.width() / 2 - kPanelWidth / 2, area.top() + kTopGap);
            window_->move(place_);
        }
        placeCorrections_ = 0;
    }
    // It floats on every workspace, also after it was hidden (the window
    // manager forgets a window's workspaces when it is withdrawn).
    const bool wasHidden = !window_->isVisible();
    if (wasHidden)
        markForEveryWorkspace(static_cast<std::uint32_t>(window_->winId()));
    window_->show();
    window_->raise();
    if (wasHidden)
        askForEveryWorkspace(static_cast<std::uint32_t>(window_->winId()));
}

void PastePanel::hide()
{
    if (window_)
        window_->hide();
}

bool PastePanel::eventFilter(QObject* watched, QEvent* event)
{
    // A busy window manager may take the panel's first geometry before it
    // placed it, and a later resize (the text changing) then sends it to the
    // screen's corner: it is put back where it stands (the top centre, or
    // where the user dragged it).
    constexpr int kMostCorrections = 5;
    if (watched == window_ && event->type() == QEvent::Move && window_->isVisible() && window_->pos() != place_
        && placeCorrections_ < kMostCorrections) {
        ++placeCorrections_;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (window_ && window_->isVisible() && window_->pos() != place_)
                    window_->move(place_);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorva
