// The password-dot detector of masking reads a whole frame as masking does
// (the real text recogniser, then the shape of each line): a row of password
// dots in a field is a masked password; bold text is not, however round its
// letters (headings of web pages, bold labels, dark mode).

#include "generation/PasswordDots.h"
#include "generation/SensitiveMasking.h"

#include "GenerationFixtures.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace quorva {
namespace {

struct Look {
    QColor page;
    QColor ink;
    QColor field; // the box round a password, when drawn
};

const Look kLight{QColor(250, 250, 250), QColor(30, 30, 30), Qt::white};
const Look kDark{QColor(32, 33, 36), QColor(232, 234, 237), QColor(48, 49, 52)};

struct DotsCase {
    const char* name;
    QString family;
    int pixelSize;
    int weight; // QFont::Weight
    QString text;
    Look look;
    bool inField;
    bool password; // what masking must find
};

void PrintTo(const DotsCase& c, std::ostream* out)
{
    *out << c.name;
}

QImage drawn(const DotsCase& c)
{
    QImage picture = test::blankPicture(900, 180, c.look.page);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(c.family);
    font.setPixelSize(c.pixelSize);
    font.setWeight(static_cast<QFont::Weight>(c.weight));
    const QFontMetrics metrics(font);
    const int x = 60;
    const int y = 70;
    // The page around: a heading and a label in plain text.
    QFont plain(QStringLiteral("DejaVu Sans"));
    plain.setPixelSize(15);
    p.setFont(plain);
    p.setPen(c.look.ink);
    p.drawText(500, 24, QStringLiteral("Your details"));
    if (c.inField) {
        p.drawText(x, 40, QStringLiteral("Type it here:"));
        p.setPen(QColor(140, 140, 140));
        p.setBrush(c.look.field);
        p.drawRoundedRect(QRectF(x - 10, y - 10, 420, metrics.height() + 20), 4, 4);
    }
    p.setFont(font);
    p.setPen(c.look.ink);
    p.drawText(x, c.inField ? y + metrics.ascent() : 100, c.text);
    p.end();
    // As a recorded frame: JPEG at the recorder's quality, decoded again.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    QImage decoded;
    decoded.loadFromData(bytes, "JPG");
    return decoded;
}

class PasswordDots : public ::testing::TestWithParam<DotsCase> {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
};

TEST_P(PasswordDots, FoundOnlyWhereAPasswordIsShown)
{
    const DotsCase& c = GetParam();
    const QImage picture = drawn(c);
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    ASSERT_NE(recognizer, nullptr);
    const auto lines = readWholeFrame(picture, *recognizer);
    ASSERT_TRUE(lines);
    const auto boxes = sensitiveBoxesInLines(*lines, picture.width(), picture.height(), {}, {});
    const bool found = std::any_of(boxes.begin(), boxes.end(), [](const FoundBox& b) { return b.reason == "password"; });
    std::string read;
    for (const auto& line : *lines)
        read += "[" + line.text + "] ";
    EXPECT_EQ(found, c.password) << "read: " << read;
}

const QString kDejaVu = "DejaVu Sans";
const QString kInter = "Inter";
const QString kInterDisplay = "Inter Display";
const QString kBullets = QString::fromUtf8("••••••••");
const QString kCircles = QString::fromUtf8("●●●●●●●");

INSTANTIATE_TEST_SUITE_P(
    Lines, PasswordDots,
    ::testing::Values(
        // Real password fields: bullets (pages) and black circles (GTK).
        DotsCase{"BulletsInField13", kDejaVu, 13, QFont::Normal, kBullets, kLight, true, true},
        DotsCase{"BulletsInField16", kDejaVu, 16, QFont::Normal, kBullets, kLight, true, true},
        DotsCase{"BulletsInField22", kDejaVu, 22, QFont::Normal, kBullets, kLight, true, true},
        DotsCase{"CirclesInField14", kDejaVu, 14, QFont::Normal, kCircles, kLight, true, true},
        DotsCase{"CirclesInField18", kDejaVu, 18, QFont::Normal, kCircles, kLight, true, true},
        DotsCase{"InterBulletsInField15", kInter, 15, QFont::Normal, kBullets, kLight, true, true},
        DotsCase{"DarkModeBullets16", kDejaVu, 16, QFont::Normal, kBullets, kDark, true, true},
        DotsCase{"DarkModeCircles14", kDejaVu, 14, QFont::Normal, kCircles, kDark, true, true},
        // Headings of web pages.
        DotsCase{"HeadingWelcome32", kDejaVu, 32, QFont::Bold, "Welcome back", kLight, false, false},
        DotsCase{"HeadingSignIn24", kDejaVu, 24, QFont::Bold, "Sign in to your account", kLight, false, false},
        DotsCase{"InterHeading28", kInter, 28, QFont::Bold, "Create an account", kLight, false, false},
        DotsCase{"InterDisplayBlack36", kInterDisplay, 36, QFont::Black, "Choose a plan", kLight, false, false},
        DotsCase{"DarkHeading30", kDejaVu, 30, QFont::Bold, "Account overview", kDark, false, false},
        DotsCase{"DarkInterHeading26", kInter, 26, QFont::ExtraBold, "Secure checkout", kDark, false, false},
        // Headings in a web font's heavy weights, which the dots test took
        // for passwords before (their round letters nearly fill their boxes).
        DotsCase{"DisplayHeadingSeasons20", kInterDisplay, 20, QFont::Black, "Seasons", kLight, false, false},
        DotsCase{"DisplayHeadingAccount24", kInterDisplay, 24, QFont::Black, "Account", kLight, false, false},
        DotsCase{"DisplayHeadingCocoa18", kInterDisplay, 18, QFont::Black, "Cocoa", kLight, false, false},
        DotsCase{"DisplayHeadingOrders24", kInterDisplay, 24, QFont::Black, "Orders", kLight, false, false},
        DotsCase{"DisplayHeadingSonos24", kInterDisplay, 24, QFont::Bold, "Sonos", kLight, false, false},
        DotsCase{"DarkDisplayHeadingMenu18", kInterDisplay, 18, QFont::Bold, "Menu", kDark, false, false},
        DotsCase{"DarkDisplayHeadingSignUp16", kInterDisplay, 16, QFont::Black, "Sign up", kDark, false, false},
        DotsCase{"DarkDisplayHeadingYourCart20", kInterDisplay, 20, QFont::Black, "Your cart", kDark, false, false},
        DotsCase{"DarkDisplayHeadingSummary18", kInterDisplay, 18, QFont::Bold, "Summary", kDark, false, false},
        // Bold round letters, the shapes most like dots.
        DotsCase{"BoldRoundLetters12", kDejaVu, 12, QFont::Bold, "oeaoeaoeoa", kLight, false, false},
        DotsCase{"BoldRoundLetters14", kDejaVu, 14, QFont::Bold, "ooooo eeee aaaa", kLight, false, false},
        DotsCase{"BoldRoundLetters18", kDejaVu, 18, QFont::Bold, "oooo", kLight, false, false},
        DotsCase{"BoldRoundLetters24", kInter, 24, QFont::Black, "eeeeee", kLight, false, false},
        DotsCase{"BoldRoundWords16", kDejaVu, 16, QFont::Bold, "season cocoa moon", kLight, false, false},
        DotsCase{"DarkBoldRoundLetters16", kDejaVu, 16, QFont::Bold, "ooooo aaaa", kDark, false, false},
        DotsCase{"DarkBoldRoundLetters20", kInter, 20, QFont::Bold, "ocean noon", kDark, false, false},
        // Bold labels of forms.
        DotsCase{"BoldLabel14", kDejaVu, 14, QFont::Bold, "Email address", kLight, false, false},
        DotsCase{"BoldLabelInField15", kInter, 15, QFont::DemiBold, "Password", kLight, true, false},
        DotsCase{"DarkBoldLabel14", kDejaVu, 14, QFont::Bold, "Remember me", kDark, false, false},
        // A row of far-apart circles (a carousel's position marks) is no password either.
        DotsCase{"SpacedCircles", kDejaVu, 14, QFont::Normal, QString::fromUtf8("●      ●      ●      ●      ●"),
                 kLight, false, false}),
    [](const ::testing::TestParamInfo<DotsCase>& info) { return std::string(info.param.name); });

// A region read alone may come back as one line holding a field's label and
// the field's dots ("Password [eeeeeeee"): the dots inside it are a password
// all the same, and only they. A line of text with no row of dots, or with
// fewer than four, stays as it is.
struct InsideLineCase {
    const char* name;
    QString label;
    QString field;
    bool password;
};

void PrintTo(const InsideLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class BulletRowsInsideLines : public ::testing::TestWithParam<InsideLineCase> {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
};

TEST_P(BulletRowsInsideLines, TheDotsOfAFieldReadWithItsLabelAreAPassword)
{
    const InsideLineCase& c = GetParam();
    QImage picture = test::blankPicture(700, 60, Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(kDejaVu);
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    p.drawText(14, 36, c.label);
    p.setPen(QColor(20, 20, 20));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(110, 16, 300, 26), 3, 3);
    p.drawText(118, 36, c.field);
    p.end();
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The line as the recogniser gave it: label and field in one.
    RecognizedLine line;
    line.text = (c.label + " [eeeeeeee").toStdString();
    line.box = QRectF(14, 22, 260, 20);
    std::vector<RecognizedLine> lines{line};
    addBulletRowsInsideLines(lines, grey);
    const auto boxes = sensitiveBoxesInLines(lines, picture.width(), picture.height(), {}, {});
    const auto password = std::find_if(boxes.begin(), boxes.end(), [](const FoundBox& b) { return b.reason == "password"; });
    ASSERT_EQ(password != boxes.end(), c.password);
    EXPECT_EQ(lines.front().text, line.text); // the line read stays as it was
    if (c.password) {
        // The dots alone, not the label.
        EXPECT_GE(password->rect.x * picture.width(), 112);
        EXPECT_LE((password->rect.x + password->rect.width) * picture.width(), 260);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BulletRowsInsideLines,
    ::testing::Values(InsideLineCase{"Bullets", "Password", kBullets, true},
                      InsideLineCase{"BlackCircles", "Password", kCircles, true},
                      InsideLineCase{"Text", "Name", "Ada Lovelace", false},
                      InsideLineCase{"ThreeBullets", "Password", QString::fromUtf8("•••"), false},
                      InsideLineCase{"Ellipsis", "Loading", "please wait...", false}),
    [](const ::testing::TestParamInfo<InsideLineCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
