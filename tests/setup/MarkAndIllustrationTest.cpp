// The application mark's geometry, the icon files and desktop entry, and the
// illustrations' sound bars and model rows.

#include "setup/OnbIllustration.h"
#include "setup/OnbLook.h"
#include "setup/ProgressBar.h"
#include "setup/SetupNote.h"
#include "setup/SetupWindow.h"
#include "setup/QuorvaMark.h"
#include "support/TempDir.h"

#include "SetupTestApp.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorva::test {
namespace {

void ensureGui()
{
    ensureWidgetsApplication();
}

TEST(Mark, SquareAtTheTopLeftOfTheRectangle)
{
    // 200 × 100 at (10, 20): a 100 × 100 mark from (10, 20), left-aligned.
    const QRectF bounds = quorvaSymbolPath(QRectF(10, 20, 200, 100)).boundingRect();
    EXPECT_GE(bounds.left(), 10);
    EXPECT_GE(bounds.top(), 20);
    EXPECT_LE(bounds.right(), 110.0001);
    EXPECT_LE(bounds.bottom(), 120.0001);
    EXPECT_GT(bounds.width(), 50);
    // The grid at size 256: the corners reach 24 units from each edge.
    const QRectF grid = quorvaSymbolPath(QRectF(0, 0, 256, 256)).boundingRect();
    EXPECT_NEAR(grid.left(), 24, 0.5);
    EXPECT_NEAR(grid.right(), 232, 0.5);
    // The four corners are one element turned: the path is symmetric.
    const auto path = quorvaSymbolPath(QRectF(0, 0, 256, 256));
    for (const QPointF p : {QPointF(30, 80), QPointF(80, 30)}) {
        EXPECT_TRUE(path.contains(p));
        EXPECT_TRUE(path.contains(QPointF(256 - p.x(), p.y())));
        EXPECT_TRUE(path.contains(QPointF(p.x(), 256 - p.y())));
    }
    // Nothing visible in an empty rectangle.
    const QRectF empty = quorvaSymbolPath(QRectF(5, 5, 0, 40)).boundingRect();
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
}

TEST(Mark, IconImagesShowTheMarkAndItsDot)
{
    ensureGui();
    const QImage icon = quorvaIconImage(256);
    ASSERT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0); // rounded tile: transparent corner
    // Where the dot sits (its centre on the tile), red.
    const double inset = 256 * 0.04, tile = 256 - 2 * inset, mark = tile * 0.8;
    const double origin = inset + (tile - mark) / 2;
    const QRgb dot = icon.pixel(int(origin + kMarkDotX * mark / 256), int(origin + kMarkDotY * mark / 256));
    EXPECT_GT(qRed(dot), 200);
    EXPECT_LT(qGreen(dot), 100);
}

TEST(Mark, DesktopEntryAndIconThemeFiles)
{
    ensureGui();
    TempDir dir;
    installDesktopEntry(dir.path(), "/opt/quorva build/quorva");
    for (int size : iconThemeSizes()) {
        const auto file = dir.path() / "icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                          "apps/quorva.png";
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(file.string()))) << file;
        EXPECT_EQ(image.size(), QSize(size, size));
    }
    std::ifstream in(dir.path() / "applications/quorva.desktop");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=\"/opt/quorva build/quorva\"\n"), std::string::npos);
    EXPECT_NE(text.str().find("Icon=quorva\n"), std::string::npos);
    // Characters the Exec key would interpret are escaped.
    EXPECT_NE(desktopEntryText("/tmp/a$b`c").find("Exec=\"/tmp/a\\$b\\`c\""), std::string::npos);
}

TEST(Illustrations, SoundBarsAndModelRows)
{
    const auto& heights = micBarHeights();
    ASSERT_EQ(heights.size(), 13u);
    for (int i = 0; i < 13; ++i) {
        // Still with reduced motion; else between 55 % and 100 % of the base.
        EXPECT_DOUBLE_EQ(micBarHeight(i, heights[std::size_t(i)], 12.3, true), heights[std::size_t(i)]);
        for (double t : {0.0, 0.4, 1.7, 100.0}) {
            const double h = micBarHeight(i, heights[std::size_t(i)], t, false);
            EXPECT_GE(h, 0.55 * heights[std::size_t(i)] - 1e-9);
            EXPECT_LE(h, heights[std::size_t(i)] + 1e-9);
        }
    }
    EXPECT_LE(*std::max_element(heights.begin(), heights.end()), 48);
    struct Case {
        bool ready;
        double fraction, size;
        const char* text;
    };
    for (const auto& c : {Case{false, 0, 0.632, "0.6 GB"}, Case{false, 0, 0.9, "0.9 GB"},
                          Case{false, 0.5, 0.632, "0.3 of 0.6 GB"}, Case{false, 0.5, 0.9, "0.5 of 0.9 GB"},
                          Case{true, 0.2, 0.9, "Ready"}})
        EXPECT_EQ(modelRowStatus(c.ready, c.fraction, c.size), c.text);
}

TEST(ProgressBars, FillIsClamped)
{
    EXPECT_DOUBLE_EQ(ProgressBar::fillWidth(200, -0.2), 0);
    EXPECT_DOUBLE_EQ(ProgressBar::fillWidth(200, 0.25), 50);
    EXPECT_DOUBLE_EQ(ProgressBar::fillWidth(200, 1.3), 200);
    // Drawn: a quarter filled in the colour, the rest the track.
    ensureGui();
    QImage image(200, 6, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    ProgressBar::paint(p, QRectF(0, 0, 200, 6), 0.25, QColor(0, 0, 255), false);
    p.end();
    EXPECT_EQ(qBlue(image.pixel(25, 3)), 255);
    EXPECT_LT(qRed(image.pixel(25, 3)), 40);
    EXPECT_GT(qRed(image.pixel(150, 3)), 200); // the light track
}

TEST(Notes, LeadInBoldOnTheFillWithATintedBorder)
{
    ensureGui();
    SetupNote note("!", "Heads up:", "cloud storage <needs> a sign-in.", QColor(0xD9, 0x30, 0x25), QColor(0xFF, 0xF4, 0xF2));
    note.resize(320, 60);
    auto* words = note.findChild<QLabel*>("noteText");
    ASSERT_TRUE(words);
    // The texts are shown as written, never read as markup.
    EXPECT_EQ(words->text(), "<b>Heads up:</b> cloud storage &lt;needs&gt; a sign-in.");
    const QImage image = note.grab().toImage();
    const QRgb inside = image.pixel(image.width() / 2, 2);
    EXPECT_EQ(qRgb(qRed(inside), qGreen(inside), qBlue(inside)), qRgb(0xFF, 0xF4, 0xF2));
}

TEST(Backdrop, GlowRowsRepeatEverySixScreens)
{
    EXPECT_EQ(backdropGlowRow(6).large, backdropGlowRow(0).large);
    EXPECT_EQ(backdropGlowRow(7).small, backdropGlowRow(1).small);
    EXPECT_EQ(backdropGlowRow(2).large, QPointF(0.88, 0.00));
}


// The wide dot on its way from one place to the next: the two dots it lies
// between share the width and the dark colour.
struct DotCase {
    const char* name;
    int count;
    double position;
    std::vector<StepDot> dots;
};

void PrintTo(const DotCase& c, std::ostream* os)
{
    *os << c.name;
}

class StepDotsAt : public ::testing::TestWithParam<DotCase> {};

TEST_P(StepDotsAt, WidthsAndInk)
{
    const DotCase& c = GetParam();
    EXPECT_EQ(stepDots(c.count, c.position), c.dots);
}

INSTANTIATE_TEST_SUITE_P(
    Setup, StepDotsAt,
    ::testing::Values(DotCase{"FirstOfSix", 6, 0, {{18, 1}, {7, 0}, {7, 0}, {7, 0}, {7, 0}, {7, 0}}},
                      DotCase{"ThirdOfFour", 4, 2, {{7, 0}, {7, 0}, {18, 1}, {7, 0}}},
                      DotCase{"HalfwayFromFirstToSecond", 4, 0.5, {{12.5, 0.5}, {12.5, 0.5}, {7, 0}, {7, 0}}},
                      DotCase{"AQuarterOnFromTheThird", 4, 2.25, {{7, 0}, {7, 0}, {15.25, 0.75}, {9.75, 0.25}}},
                      DotCase{"LastOfFour", 4, 3, {{7, 0}, {7, 0}, {7, 0}, {18, 1}}},
                      DotCase{"NoScreens", 0, 0, {}}),
    [](const ::testing::TestParamInfo<DotCase>& info) { return std::string(info.param.name); });

// The solid button's fill: 88 % once hovered, fading between; 40 % when
// disabled, hovered or not.
struct FillCase {
    const char* name;
    bool enabled;
    double hover;
    double opacity;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrimaryFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(PrimaryFill, Opacity)
{
    const FillCase& c = GetParam();
    EXPECT_DOUBLE_EQ(onbPrimaryFillOpacity(c.enabled, c.hover), c.opacity);
}

INSTANTIATE_TEST_SUITE_P(Setup, PrimaryFill,
                         ::testing::Values(FillCase{"Resting", true, 0, 1.0}, FillCase{"Hovered", true, 1, 0.88},
                                           FillCase{"HalfwayFaded", true, 0.5, 0.94},
                                           FillCase{"DisabledResting", false, 0, 0.4},
                                           FillCase{"DisabledHovered", false, 1, 0.4}),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva::test
