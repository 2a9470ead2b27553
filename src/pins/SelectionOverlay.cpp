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
    static const QColor color(0xFF, 0x95, 0x00);
    return color;
}

int SelectionOverlay::tagTop(const QRect& element, int tagHeight, int screenTop)
{
    return std::max(element.top() - kOutline - tagHeight - 2, screenTop);
}

SelectionOverlayPiece::SelectionOverlayPiece(QColor fill, QString text)
    : QWidget(nullptr, kPieceFlags), fill_(fill), text_(std::move(text))
{
    setObjectName("pinSelectionOverlay");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&spin_, &MotionTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        QWidget::update();
    });
    connect(&spin_, &MotionTimer::motionSwitched, this, qOverload<>(&QWidget::update));
}

void SelectionOverlayPiece::setText(const QString& text)
{
    text_ = text;
    QWidget::update();
}

void SelectionOverlayPiece::setHint(const QString& hint)
{
    hint_ = hint;
    QWidget::update();
}

void SelectionOverlayPiece::setSpinning(bool on)
{
    if (on == spinning_)
        return;
    spinning_ = on;
    on ? spin_.start() : spin_.stop();
    QWidget::update();
}

namespace {
constexpr int kSpinner = 16, kGap = 10;

QFont hintFont(QFont font)
{
    font.setBold(false);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}
} // namespace

QSize SelectionOverlayPiece::idealSize(int padX, int padY) const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text_);
    int height = metrics.height();
    if (!hint_.isEmpty())
        width += kGap + QFontMetrics(hintFont(font())).horizontalAdvance(hint_);
    if (spinning_) {
        width += kSpinner + kGap;
        height = std::max(height, kSpinner);
    }
    return {width + 2 * padX, height + 2 * padY};
}

void SelectionOverlayPiece::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    if (text_.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize ideal = idealSize(0, 0);
    int x = (width() - ideal.width()) / 2;
    if (spinning_) {
        const QRectF spinner(x + 1.5, (height() - kSpinner) / 2.0 + 1.5, kSpinner - 3, kSpinner - 3);
        painter.setPen(QPen(QColor(255, 255, 255, 70), 2.5));
        painter.drawEllipse(spinner);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Still while motion is reduced: the arc rests where it starts.
        const int angle = MotionTimer::still() ? 0 : angle_;
        painter.drawArc(spinner, -angle * 16, 100 * 16);
        x += kSpinner + kGap;
    }
    // Another application's text: drawn as plain text, never interpreted.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text_);
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    if (!hint_.isEmpty()) {
        x += textWidth + kGap;
        painter.setFont(hintFont(font()));
        painter.setPen(QColor(0xA0, 0xA0, 0xA8));
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, hint_);
    }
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
        banner->setText(message);
        // The keyboard is grabbed while picking: say how to get out.
        banner->setHint(kHint);
        banner->setSpinning(model.isReading);
        const QSize size = banner->idealSize(16, 10);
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
            const QScreen* screen = QGuiApplication::screenAt(h.center());
            const int screenTop = screen ? screen->geometry().top() : 0;
            const int y = tagTop(h, size.height(), screenTop);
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
