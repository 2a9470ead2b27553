#include "pins/SelectionOverlay.h"

#include "pins/ScreenPixels.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace quorva {

namespace {

constexpr Qt::WindowFlags kPieceFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                        | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput
                                        | Qt::WindowDoesNotAcceptFocus | Qt::Tool;

QSize textBox(const QFont& font, const QString& text, int padX, int padY)
{
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY};
}

} // namespace

const QColor& SelectionOverlay::accent()
{
    static const QColor color(0x2f, 0x6f, 0xeb);
    return color;
}

SelectionOverlayPiece::SelectionOverlayPiece(QColor fill, QString text)
    : QWidget(nullptr, kPieceFlags), fill_(fill), text_(std::move(text))
{
    setObjectName("pinSelectionOverlay");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionOverlayPiece::setText(const QString& text)
{
    text_ = text;
    QWidget::update();
}

void SelectionOverlayPiece::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    if (text_.isEmpty())
        return;
    painter.setPen(Qt::white);
    // Another application's text: drawn as plain text, never interpreted.
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

SelectionOverlay::~SelectionOverlay() { hide(); }

void SelectionOverlay::show(const PinOverlayModel& model)
{
    hide();
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* banner = new SelectionOverlayPiece(QColor(30, 30, 34));
        QFont bold = banner->font();
        bold.setBold(true);
        banner->setFont(bold);
        banner->setProperty("screenGeometry", screen->geometry());
        banners_.push_back(banner);
    }
    for (int i = 0; i < 4; ++i)
        edges_.push_back(new SelectionOverlayPiece(accent()));
    label_ = new SelectionOverlayPiece(accent());
    place(model);
}

void SelectionOverlay::update(const PinOverlayModel& model) { place(model); }

void SelectionOverlay::place(const PinOverlayModel& model)
{
    const QString message = QString::fromStdString(model.message);
    for (const auto& banner : banners_) {
        if (!banner)
            continue;
        const QRect screen = banner->property("screenGeometry").toRect();
        const QSize size = textBox(banner->font(), message, 20, 10);
        banner->setText(message);
        banner->setGeometry(screen.center().x() - size.width() / 2, screen.top() + 24, size.width(), size.height());
        banner->show();
        banner->raise();
    }
    if (!model.highlight) {
        for (const auto& edge : edges_)
            if (edge)
                edge->hide();
        if (label_)
            label_->hide();
        return;
    }
    const QRect h = logicalFromNative(*model.highlight);
    const int k = kOutline;
    const QRect pieces[4] = {
        QRect(h.left() - k, h.top() - k, h.width() + 2 * k, k), // top
        QRect(h.left() - k, h.bottom() + 1, h.width() + 2 * k, k), // bottom
        QRect(h.left() - k, h.top(), k, h.height()), // left
        QRect(h.right() + 1, h.top(), k, h.height()), // right
    };
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        if (!edges_[i])
            continue;
        edges_[i]->setGeometry(pieces[i]);
        edges_[i]->show();
        edges_[i]->raise();
    }
    if (label_) {
        if (model.label) {
            const QString text = QString::fromStdString(*model.label);
            const QSize size = textBox(label_->font(), text, 8, 4);
            int y = h.top() - k - size.height() - 2;
            if (y < 0)
                y = h.bottom() + k + 2;
            label_->setText(text);
            label_->setGeometry(h.left() - k, y, size.width(), size.height());
            label_->show();
            label_->raise();
        } else {
            label_->hide();
        }
    }
}

void SelectionOverlay::hide()
{
    auto drop = [](QPointer<SelectionOverlayPiece>& piece) {
        if (piece) {
            piece->hide();
            piece->deleteLater();
        }
        piece = nullptr;
    };
    for (auto& piece : banners_)
        drop(piece);
    for (auto& piece : edges_)
        drop(piece);
    drop(label_);
    banners_.clear();
    edges_.clear();
}

} // namespace quorva
