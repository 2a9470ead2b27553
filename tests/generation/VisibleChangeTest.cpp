// The look at two frame pictures where fingerprints are too coarse: a
// check box ticked and one new line of text are changes, a blinking text
// cursor and compression noise are not.

#include "generation/VisibleChange.h"

#include "GenerationFixtures.h"
#include "model/FrameFingerprint.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace quorva {
namespace {

constexpr int kChangeWidth = 1920;
constexpr int kChangeHeight = 1080;

// Text with its top-left corner at (x, y), in pixels.
void writeChangeText(QPainter& p, int x, int y, const QString& text, int pixelSize)
{
    p.setFont(test::testFont(pixelSize));
    p.setPen(QColor(30, 30, 30));
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), text);
}

// A form page: fields, a check box and a button, as most frames show it.
QImage page()
{
    QImage picture = test::blankPicture(kChangeWidth, kChangeHeight, QColor(250, 250, 250));
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    writeChangeText(p, 700, 300, "Create your account", 24);
    for (int i = 0; i < 2; ++i) {
        p.setPen(QColor(150, 150, 150));
        p.setBrush(Qt::white);
        p.drawRect(700, 360 + 60 * i, 400, 34);
    }
    p.setPen(QColor(118, 118, 118));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(700.5, 500.5, 13, 13)); // the check box
    writeChangeText(p, 722, 498, "Remember me", 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(26, 115, 232));
    p.drawRoundedRect(700, 540, 120, 36, 4, 4);
    return picture;
}

QImage edited(const QImage& base, const std::function<void(QPainter&)>& draw)
{
    QImage picture = base.copy();
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return picture;
}

// The picture as a recorded frame: JPEG at the recorder's quality, decoded again.
QImage recorded(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    QImage decoded;
    decoded.loadFromData(bytes, "JPG");
    return decoded;
}

void tick(QPainter& p)
{
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.drawLine(QPointF(703, 507), QPointF(706, 511));
    p.drawLine(QPointF(706, 511), QPointF(711, 503));
}

// How many fingerprint pixels change between two pictures (what detection
// sees without looking at the pictures).
std::int64_t fingerprintChange(const QImage& a, const QImage& b)
{
    const int h = fingerprint::heightFor(kChangeWidth, kChangeHeight);
    const QImage ba = a.convertToFormat(QImage::Format_ARGB32);
    const QImage bb = b.convertToFormat(QImage::Format_ARGB32);
    const auto fa = fingerprint::make(ba.constBits(), kChangeWidth, kChangeHeight, int(ba.bytesPerLine()), fingerprint::kWidth, h);
    const auto fb = fingerprint::make(bb.constBits(), kChangeWidth, kChangeHeight, int(bb.bytesPerLine()), fingerprint::kWidth, h);
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < fa->size(); ++i)
        changed += std::abs(int((*fa)[i]) - int((*fb)[i])) >= 25;
    return changed;
}

struct ChangeCase {
    const char* name;
    std::function<void(QPainter&)> draw;
    bool visible;
    QRect where; // pixels the change lies in, when visible
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class VisibleChangeTable : public ::testing::TestWithParam<ChangeCase> {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
};

TEST_P(VisibleChangeTable, SeesWhatAPersonSees)
{
    const ChangeCase& c = GetParam();
    const QImage before = page();
    const QImage after = edited(before, c.draw);
    const auto change = visibleChange(recorded(before), recorded(after));
    ASSERT_EQ(change.has_value(), c.visible);
    if (!change)
        return;
    const QRectF found(change->bounds.x * kChangeWidth, change->bounds.y * kChangeHeight, change->bounds.width * kChangeWidth,
                       change->bounds.height * kChangeHeight);
    EXPECT_TRUE(QRectF(c.where).contains(found)) << found.x() << "," << found.y() << " " << found.width() << "x"
                                                  << found.height();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, VisibleChangeTable,
    ::testing::Values(
        ChangeCase{"CheckBoxTicked", tick, true, QRect(696, 496, 22, 22)},
        ChangeCase{"CheckBoxFilled",
                   [](QPainter& p) {
                       p.fillRect(QRectF(700.5, 500.5, 13, 13), QColor(26, 115, 232));
                       p.setPen(QPen(Qt::white, 2));
                       p.drawLine(QPointF(703, 507), QPointF(706, 511));
                       p.drawLine(QPointF(706, 511), QPointF(711, 503));
                   },
                   true, QRect(696, 496, 22, 22)},
        ChangeCase{"OneLineOfTextBelowTheForm",
                   [](QPainter& p) { writeChangeText(p, 700, 600, "Thank you, your form was sent.", 14); },
                   true, QRect(690, 590, 400, 40)},
        ChangeCase{"DisplayDigitFarAway",
                   [](QPainter& p) { writeChangeText(p, 1500, 120, "7", 28); }, true, QRect(1490, 110, 40, 50)},
        ChangeCase{"RadioButtonDot",
                   [](QPainter& p) {
                       p.setPen(Qt::NoPen);
                       p.setBrush(QColor(30, 30, 30));
                       p.drawEllipse(QPointF(707, 507), 3, 3);
                   },
                   true, QRect(696, 496, 22, 22)},
        ChangeCase{"TextCursorBlinks",
                   [](QPainter& p) { p.fillRect(QRectF(710, 368, 1, 18), QColor(30, 30, 30)); }, false, {}},
        ChangeCase{"WideTextCursorBlinks",
                   [](QPainter& p) { p.fillRect(QRectF(710, 366, 2, 22), QColor(30, 30, 30)); }, false, {}},
        ChangeCase{"ShadeTooFaintToSee",
                   [](QPainter& p) { p.fillRect(QRectF(700, 540, 120, 36), QColor(40, 125, 240)); }, false, {}},
        ChangeCase{"NothingChanged", [](QPainter&) {}, false, {}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The fault this look mends: a 13-pixel check box ticked, or one new line of
// text far from the click, hardly shows in the fingerprints.
TEST(VisibleChangeTest, FingerprintsHardlySeeATickOrALineOfText)
{
    test::ensureGuiApplication();
    const QImage before = page();
    EXPECT_LT(fingerprintChange(before, edited(before, tick)), 3);
    const QImage line = edited(before, [](QPainter& p) { writeChangeText(p, 700, 600, "Sent.", 14); });
    EXPECT_LT(fingerprintChange(before, line), 0.01 * fingerprint::kWidth * fingerprint::heightFor(kChangeWidth, kChangeHeight));
    EXPECT_TRUE(visibleChange(before, edited(before, tick)));
}

TEST(VisibleChangeTest, PicturesThatCannotBeCompared)
{
    test::ensureGuiApplication();
    const QImage before = page();
    EXPECT_FALSE(visibleChange(before, before.scaled(960, 540)));
    EXPECT_FALSE(visibleChange(QImage(), before));
    EXPECT_FALSE(visibleChange(before, QImage()));
}

} // namespace
} // namespace quorva
