#pragma once

#include <QColor>
#include <QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace quorva {

class MotionTimer;

// The picker's colours: fixed blue and red, and palette colours with a light
// and a dark value chosen by the widget's current appearance.
namespace pickerColors {
inline const QColor blue{0, 117, 222};
inline const QColor red{255, 59, 48};
struct Pair {
    QColor light;
    QColor dark;
};
inline const Pair panel{QColor(0xFF, 0xFF, 0xFF), QColor(0x2A, 0x2A, 0x2D)};
inline const Pair recordTile{QColor(0xFF, 0xF1, 0xF0), QColor(0x3A, 0x24, 0x22)};
inline const Pair textPrimary{QColor(0x1D, 0x1D, 0x1F), QColor(0xF2, 0xF2, 0xF5)};
inline const Pair textSecondary{QColor(0x5E, 0x5E, 0x66), QColor(0xA0, 0xA0, 0xA8)};
inline const Pair textTertiary{QColor(0x8A, 0x8A, 0x92), QColor(0x76, 0x76, 0x7E)};
inline const Pair danger{QColor(0xB4, 0x23, 0x18), QColor(0xFF, 0x6B, 0x5E)};
inline const Pair hairline{QColor(0xE6, 0xE6, 0xEB), QColor(0x3A, 0x3A, 0x40)};
inline const Pair placeholder{QColor(0xE6, 0xE6, 0xEB), QColor(0x34, 0x34, 0x3A)};
inline const Pair card{QColor(0xFF, 0xFF, 0xFF), QColor(0x32, 0x32, 0x36)};
inline const Pair cardHover{QColor(0xF5, 0xF9, 0xFE), QColor(0x2C, 0x34, 0x42)};
inline const Pair chip{QColor(0xF2, 0xF2, 0xF5), QColor(0x2A, 0x2A, 0x2E)};
inline const Pair thumbnailWell{QColor(0xF2, 0xF2, 0xF4), QColor(0x3A, 0x3A, 0x3E)};

// Dark when the widget's window colour is dark.
bool isDark(const QWidget& widget);
QColor resolve(const Pair& pair, const QWidget& widget);
// The primary label colour at 12 % opacity (card and panel borders).
QColor border(const QWidget& widget);
} // namespace pickerColors

// One clickable card: rounded, with a hover look while the pointer is over
// it and it is enabled. Its children draw only; clicks anywhere inside
// reach the card.
class PickerCard : public QAbstractButton {
public:
    explicit PickerCard(QColor blue = pickerColors::blue, QWidget* parent = nullptr);

    bool isHovered() const { return hovering_ && isEnabled(); }
    void setHovered(bool hovered); // what entering and leaving do
    // How far the hover look is drawn: 0 at rest, 1 hovered; eases out over 0.12 seconds.
    double hoverAmount() const { return hoverAmount_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    QColor blue_;
    bool hovering_ = false;
    double hoverAmount_ = 0;
    QVariantAnimation* hoverAnimation_ = nullptr;
};

// The small "Record" badge of a screen card: blue with white text while its
// card is hovered.
class RecordPill : public QWidget {
public:
    explicit RecordPill(QColor blue = pickerColors::blue, QWidget* parent = nullptr);
    bool isHovered() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor blue_;
};

// A picture fitted into its frame on a rounded well; a small spinner until
// the picture exists (still while motion is reduced). When no picture can be
// taken, what stands in for it: an icon (or a rounded placeholder) over a
// line of text.
class Thumbnail : public QWidget {
public:
    explicit Thumbnail(QWidget* parent = nullptr);
    void setImage(std::optional<QImage> image);
    const std::optional<QImage>& image() const { return image_; }
    void setStandIn(std::optional<QImage> icon, const QString& text);
    bool showsStandIn() const { return standIn_.has_value() && (!image_ || image_->isNull()); }
    // Where the picture is drawn inside the frame (empty without a picture).
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct StandIn {
        std::optional<QImage> icon;
        QString text;
    };
    std::optional<QImage> image_;
    std::optional<StandIn> standIn_;
    MotionTimer* spin_ = nullptr;
    int angle_ = 0;
};

// A one-line plain-text label that ends a name too long for its width with
// an ellipsis ("gnome-calcul…") instead of cutting it.
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorva
