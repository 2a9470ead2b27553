// The selection overlay's pieces: the prompt with its "Esc to cancel" hint
// and the reading spinner, the orange outline, and the tag that sits above
// the element but never above its screen's top edge. Drawn off screen; the
// prompt is photographed for a look.

#include "pins/SelectionOverlay.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <gtest/gtest.h>

namespace quorva {
namespace {

void ensureOverlayApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "quorva_pins_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

std::vector<SelectionOverlayPiece*> pieces()
{
    std::vector<SelectionOverlayPiece*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* piece = qobject_cast<SelectionOverlayPiece*>(w); piece && piece->isVisible())
            found.push_back(piece);
    return found;
}

struct TagCase {
    const char* name;
    QRect element;
    int screenTop;
    int expected;
};

void PrintTo(const TagCase& c, std::ostream* out)
{
    *out << c.name;
}

class TagPlacement : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagPlacement, AboveTheOutlineButNeverAboveTheScreen)
{
    EXPECT_EQ(SelectionOverlay::tagTop(GetParam().element, 20, GetParam().screenTop), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Overlay, TagPlacement,
                         ::testing::Values(TagCase{"RoomAbove", QRect(100, 200, 80, 30), 0, 175},
                                           TagCase{"AtTheTopEdge", QRect(100, 0, 80, 30), 0, 0},
                                           TagCase{"JustBelowTheTop", QRect(100, 10, 80, 30), 0, 0},
                                           TagCase{"SecondScreenBelow", QRect(100, 1085, 80, 30), 1080, 1080},
                                           TagCase{"ScreenAboveThePrimary", QRect(50, -1000, 80, 30), -1080, -1025}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionOverlay, PromptSaysHowToCancelAndSpinsWhileReading)
{
    ensureOverlayApplication();
    SelectionOverlay overlay;
    PinOverlayModel model;
    model.message = "Select an element on the page to pin a guide";
    overlay.show(model);
    auto shown = pieces();
    ASSERT_EQ(shown.size(), std::size_t(QGuiApplication::screens().size())) << "one prompt per screen, no outline";
    SelectionOverlayPiece* prompt = shown.front();
    EXPECT_EQ(prompt->text().toStdString(), model.message);
    EXPECT_EQ(prompt->hint(), "Esc to cancel");
    EXPECT_FALSE(prompt->isSpinning());
    const QSize still = prompt->size();

    model.isReading = true;
    model.message = "Reading the element\u2026";
    overlay.update(model);
    EXPECT_TRUE(prompt->isSpinning());
    EXPECT_GT(prompt->idealSize(16, 10).width(), prompt->fontMetrics().horizontalAdvance(prompt->text()) +
                                                     prompt->fontMetrics().horizontalAdvance("Esc to cancel"))
        << "room for the spinner, the message and the hint";
    EXPECT_NE(prompt->size(), still);
    const QImage picture = prompt->grab().toImage();
    picture.save(QDir::temp().filePath("pin-overlay-prompt-reading.png"));
    // The spinner's white arc is drawn left of the text.
    int white = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 16; x < 32 && x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) > 200)
                ++white;
    EXPECT_GT(white, 5);
    model.isReading = false;
    overlay.update(model);
    EXPECT_FALSE(prompt->isSpinning());
    overlay.hide();
}

TEST(SelectionOverlay, OutlineAndTagAreOrangeAndTheTagStaysOnScreen)
{
    ensureOverlayApplication();
    SelectionOverlay overlay;
    PinOverlayModel model;
    model.message = "Select an element on the page to pin a guide";
    model.highlight = QRect(120, 2, 200, 40); // at the very top of the screen
    model.label = "Button \u201CSave\u201D";
    overlay.show(model);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    SelectionOverlayPiece* tag = nullptr;
    int edges = 0;
    for (SelectionOverlayPiece* piece : pieces()) {
        if (piece->text() == "Button \u201CSave\u201D")
            tag = piece;
        else if (piece->text().isEmpty()) {
            ++edges;
            EXPECT_EQ(piece->grab().toImage().pixelColor(0, 0), SelectionOverlay::accent());
        }
    }
    EXPECT_EQ(edges, 4);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->geometry().top(), screen.top()) << "clamped at the top edge, not flipped below";
    EXPECT_EQ(tag->geometry().left(), 120 - SelectionOverlay::kOutline);
    EXPECT_EQ(tag->grab().toImage().pixelColor(1, 1), SelectionOverlay::accent());
    EXPECT_EQ(SelectionOverlay::accent(), QColor(0xFF, 0x95, 0x00));
    // No highlight: neither outline nor tag, even with a label.
    model.highlight.reset();
    overlay.update(model);
    for (SelectionOverlayPiece* piece : pieces())
        EXPECT_FALSE(piece->text().isEmpty() || piece == tag);
    overlay.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pieces().empty());
}

} // namespace
} // namespace quorva
