// Whole generation runs over full-HD recordings whose clicks change little,
// or far from where they landed: a keypad changing a display, a 13-pixel
// check box ticked, a form's button whose answer is one line of text, a
// dialog's OK button that closed the dialog before anything was known of it.
// Before, each of these guides came out with too few steps or a wrong name.

#include "generation/GuideGenerator.h"

#include "model/SharedJsonCoders.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorva {
namespace {

constexpr int kSmallWidth = 1920;
constexpr int kSmallHeight = 1080;

NormalizedRect unit(double x, double y, double width, double height)
{
    return {x / kSmallWidth, y / kSmallHeight, width / kSmallWidth, height / kSmallHeight};
}

UIElementInfo smallControl(const char* role, std::optional<std::string> title, QRectF pixels, std::string app)
{
    UIElementInfo e = test::element(role, std::move(title));
    e.frame = unit(pixels.x(), pixels.y(), pixels.width(), pixels.height());
    e.windowTitle = app;
    e.windowFrame = unit(600, 200, 720, 640);
    e.appName = std::move(app);
    return e;
}

void write(QPainter& p, double x, double y, const QString& text, int pixelSize, QColor colour = QColor(30, 30, 30))
{
    p.setFont(test::testFont(pixelSize));
    p.setPen(colour);
    p.drawText(QPointF(x, y + QFontMetrics(p.font()).ascent()), text);
}

std::vector<std::string> smallTitles(const Guide& guide)
{
    std::vector<std::string> out;
    for (const auto& step : guide.steps)
        out.push_back(step.title);
    return out;
}

class SmallChangesGuideTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    test::TempDir dir;
    std::filesystem::path folder = dir / "7C2E4D1A-0000-4000-8000-000000000029";
    test::RecordingBuilder r{folder, kSmallWidth, kSmallHeight};

    GenerationOptions options() const
    {
        GenerationOptions o;
        o.hideSignInDetails = true;
        o.clock = [] { return parseIsoDate("2026-05-06T08:00:00Z").value(); };
        return o;
    }

    void press(double time, const UIElementInfo* on, QPointF at, std::string source)
    {
        TimelineEvent down = test::press(time, at.x() / kSmallWidth, at.y() / kSmallHeight, 1, on ? std::optional(*on) : std::nullopt);
        down.elementSource = std::move(source);
        r.events.push_back(down);
        r.events.push_back(test::release(time + 0.08, at.x() / kSmallWidth, at.y() / kSmallHeight));
    }

    nlohmann::json debugLog() const { return nlohmann::json::parse(readFile(folder / "pipeline-debug.json")); }
};

// A calculator: its keys (named by digits and symbols, one of them twice
// over as GTK 4 names them) change only the display, far above them.
TEST_F(SmallChangesGuideTest, AKeypadSequenceIsAStepPerKey)
{
    const QRectF display(640, 240, 640, 60);
    struct Key {
        std::string name;
        QRectF box;
        QString shows;
    };
    const std::vector<Key> keys{{"7 7", QRectF(660, 700, 80, 60), "7"},
                                {"×", QRectF(760, 700, 80, 60), "7×"},
                                {"8", QRectF(860, 700, 80, 60), "7×8"},
                                {"=", QRectF(960, 700, 80, 60), "56"}};
    auto showDisplay = [&](QPainter& p, const QString& text) {
        p.fillRect(display, Qt::white);
        write(p, display.right() - 20 - 14 * text.size(), display.y() + 18, text, 22);
    };
    r.frame(0.0, [&](QPainter& p) {
        p.fillRect(QRectF(600, 200, 720, 640), QColor(240, 240, 240));
        for (const auto& key : keys) {
            p.setPen(QColor(180, 180, 180));
            p.setBrush(QColor(252, 252, 252));
            p.drawRect(key.box);
            write(p, key.box.x() + 32, key.box.y() + 18, QString::fromStdString(key.name).left(1), 20);
        }
        showDisplay(p, "0");
    });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double at = 1.0 + 0.6 * static_cast<double>(i);
        const UIElementInfo key = smallControl("AXButton", keys[i].name, keys[i].box, "Calculator");
        press(at, &key, keys[i].box.center(), "lookup");
        r.frame(at + 0.1, [&](QPainter& p) { showDisplay(p, keys[i].shows); });
    }
    r.write(5.0);

    const Guide guide = buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(smallTitles(guide), (std::vector<std::string>{"Click “7”", "Click “×”", "Click “8”", "Click “=”"}));
    for (const auto& step : guide.steps)
        EXPECT_FALSE(step.reviewReason) << step.title; // named by the application, not read off the screen

    const auto log = debugLog();
    ASSERT_EQ(log["actions"].size(), 4u);
    for (const auto& entry : log["actions"]) {
        EXPECT_EQ(entry["outcome"], "step");
        EXPECT_EQ(entry["element"], "look-up");
        EXPECT_FALSE(entry.contains("reason"));
    }
    ASSERT_EQ(log["inputs"].size(), 4u);
    for (const auto& input : log["inputs"])
        EXPECT_EQ(input["outcome"], "step");
}

// A sign-in page: a 13-pixel check box ticked, then the form's button whose
// answer is a line of text below the form; a click on the page's background
// in between changed nothing and says so.
TEST_F(SmallChangesGuideTest, ACheckBoxTickAndALineOfTextAreSteps)
{
    const QRectF box(700.5, 500.5, 13, 13);
    const QRectF submit(700, 540, 120, 36);
    r.frame(0.0, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        write(p, 700, 300, "Sign in", 28);
        p.setPen(QColor(118, 118, 118));
        p.setBrush(Qt::white);
        p.drawRect(box);
        write(p, 722, 499, "Remember me", 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(26, 115, 232));
        p.drawRoundedRect(submit, 4, 4);
        write(p, 730, 549, "Continue", 15, Qt::white);
    });
    const UIElementInfo remember = smallControl("AXCheckBox", "Remember me", box, "Firefox");
    press(1.0, &remember, box.center(), "lookup");
    r.frame(1.1, [&](QPainter& p) {
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.drawLine(QPointF(703, 507), QPointF(706, 511));
        p.drawLine(QPointF(706, 511), QPointF(711, 503));
    });
    UIElementInfo page = smallControl("AXWebArea", std::nullopt, QRectF(0, 80, 1920, 1000), "Firefox");
    press(3.0, &page, QPointF(1400, 800), "rest");
    const UIElementInfo continueButton = smallControl("AXButton", "Continue", submit, "Firefox");
    press(5.0, &continueButton, submit.center(), "lookup");
    r.frame(5.2, [&](QPainter& p) { write(p, 700, 600, "Thanks, you are signed in.", 14); });
    r.write(8.0);

    const Guide guide = buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(smallTitles(guide), (std::vector<std::string>{"Select “Remember me”", "Click “Continue”"}));

    const auto log = debugLog();
    ASSERT_EQ(log["actions"].size(), 3u);
    EXPECT_EQ(log["actions"][0]["outcome"], "step");
    EXPECT_EQ(log["actions"][1]["outcome"], "no step (no screen change, or folded into a neighbour)");
    EXPECT_EQ(log["actions"][1]["element"], "rest");
    EXPECT_EQ(log["actions"][1]["reason"], "a click on the background (AXWebArea) that changed less than 5 % of the screen");
    EXPECT_EQ(log["actions"][2]["outcome"], "step");
    ASSERT_EQ(log["inputs"].size(), 3u);
    EXPECT_EQ(log["inputs"][1]["element"], "rest");
    EXPECT_EQ(log["inputs"][1]["outcome"],
              "no step: a click on the background (AXWebArea) that changed less than 5 % of the screen");
}

// A dialog's OK button clicked with press and release sent together: the
// dialog was gone before the look-up, so nothing is known of the click. Its
// name is read where it landed, and never taken from the e-mail field just
// above it (whose text, masked, read "your email address|").
TEST_F(SmallChangesGuideTest, AClickWithNoElementIsNeverNamedAfterItsNeighbour)
{
    const QRectF field(700, 400, 360, 34);
    const QRectF ok(960, 450, 100, 34);
    const UIElementInfo email = smallControl("AXTextField", "Email", field, "Accounts");
    r.frame(0.0, [&](QPainter& p) {
        p.fillRect(QRectF(660, 340, 440, 160), QColor(246, 245, 244));
        write(p, 680, 360, "Add an account", 16);
        p.setPen(QColor(150, 150, 150));
        p.setBrush(Qt::white);
        p.drawRect(field);
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(ok);
        write(p, 998, 458, "OK", 16);
    });
    press(1.0, &email, field.center(), "lookup");
    r.type(2.0, "ann.lee@example.com", email);
    r.frame(4.0, [&](QPainter& p) {
        write(p, 708, 408, "ann.lee@example.com", 16);
        p.fillRect(QRectF(870, 406, 1, 20), QColor(30, 30, 30)); // the text cursor
    });
    press(6.0, nullptr, QPointF(1010, 467), "none");
    r.frame(6.1, [&](QPainter& p) { p.fillRect(QRectF(660, 340, 440, 160), QColor(90, 90, 90)); });
    r.write(8.0);

    const Guide guide = buildGuideFromRecording(folder, nullptr, nullptr, options());
    ASSERT_EQ(guide.steps.size(), 2u);
    EXPECT_EQ(guide.steps[0].title, "Type your email address");
    EXPECT_EQ(guide.steps[1].title, "Click “OK”");
    EXPECT_EQ(guide.steps[1].reviewReason, "The name was read from the screen, not from the app.");
    for (const auto& step : guide.steps)
        EXPECT_EQ(step.title.find('|'), std::string::npos) << step.title;

    const auto log = debugLog();
    EXPECT_EQ(log["actions"].back()["element"], "none");
}

} // namespace
} // namespace quorva
