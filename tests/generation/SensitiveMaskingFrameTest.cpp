// Masking on recorded frames read by the real text recogniser: an e-mail
// address, a user name and a line of password bullets drawn on a frame.

#include "generation/SensitiveMasking.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using K = UserAction::Kind;

// How much of a pixel rectangle of the frame the drawing covers (0...1).
double coveredShare(const UserAnnotation& drawing, const QRectF& pixels, int width, int height)
{
    const QRectF hidden(QPointF(drawing.points[0].x * width, drawing.points[0].y * height),
                        QPointF(drawing.points[1].x * width, drawing.points[1].y * height));
    const QRectF overlap = hidden.intersected(pixels);
    return overlap.isEmpty() ? 0 : overlap.width() * overlap.height() / (pixels.width() * pixels.height());
}

class SensitiveMaskingFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    static constexpr int kWidth = 800;
    static constexpr int kHeight = 500;

    test::TempDir dir;
    std::filesystem::path folder = dir / "recording";
    test::RecordingBuilder r{folder, kWidth, kHeight};

    // The ink of `word` when `line` (which ends with it) is drawn with its
    // top-left corner at (x, y), in pixels.
    static QRectF inkOf(double x, double y, const QString& line, const QString& word)
    {
        const QFontMetricsF metrics(test::testFont(20));
        const double start = metrics.horizontalAdvance(line.left(line.size() - word.size()));
        const QRectF ink = metrics.tightBoundingRect(word);
        return ink.translated(x + start, y + metrics.ascent());
    }

    const QRectF emailText = inkOf(260, 60, "ann.lee@example.com", "ann.lee@example.com");
    const QRectF userText = inkOf(60, 140, "Signed in as annlee", "annlee");
    const QRectF bulletText = inkOf(60, 220, "••••••••", "••••••••");

    RecordingData makeRecording()
    {
        r.frame(0.0, [&](QPainter& p) {
            r.text(p, 60.0 / kWidth, 60.0 / kHeight, "Email:", 20);
            r.text(p, 260.0 / kWidth, 60.0 / kHeight, "ann.lee@example.com", 20);
            r.text(p, 60.0 / kWidth, 140.0 / kHeight, "Signed in as annlee", 20);
            r.text(p, 60.0 / kWidth, 220.0 / kHeight, "••••••••", 20);
            r.text(p, 60.0 / kWidth, 330.0 / kHeight, "Annotations and notes", 20);
        });
        r.frame(2.0, [&](QPainter& p) { p.fillRect(QRectF(600, 400, 100, 50), Qt::black); });
        UIElementInfo form;
        form.privateFields =
            std::vector<PrivateField>{{PrivateField::Kind::username, {0.9, 0.8, 0.2, 0.05}, "AnnLee"}};
        TimelineEvent seen = test::pointerEvent(TimelineEvent::Kind::move, 0.1, 0.5, 0.5);
        seen.element = form;
        r.events.push_back(seen);
        r.write(3.0);
        return loadRecordingData(folder);
    }

    static std::vector<Step> oneStep(std::string title)
    {
        Step step;
        step.kind = StepKind::click;
        step.frameIndex = 0;
        step.title = title;
        step.callout = title;
        step.templateTitle = title;
        step.facts = StepFacts{};
        step.facts->target = "annlee";
        return {step};
    }

    static const UserAnnotation* covering(const std::vector<UserAnnotation>& drawings, const QRectF& pixels,
                                          const std::string& reason)
    {
        for (const auto& d : drawings)
            if (d.autoHidden == reason && coveredShare(d, pixels, kWidth, kHeight) > 0.8)
                return &d;
        return nullptr;
    }
};

TEST_F(SensitiveMaskingFrameTest, HidesWhatTheFrameShows)
{
    const RecordingData recording = makeRecording();
    auto steps = oneStep("Click “annlee” in Annotations");
    maskSensitiveFields(steps, {}, recording, false, true);
    const auto& drawings = steps[0].userAnnotations;

    const UserAnnotation* email = covering(drawings, emailText, "email");
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->kind, UserAnnotation::Kind::redact);
    EXPECT_EQ(email->color, AnnotationColor::sky);
    EXPECT_EQ(email->lineWidth, 3);
    EXPECT_EQ(email->points.size(), 2u);
    EXPECT_FALSE(email->text || email->hex || email->size || email->fill || email->plain || email->tail
                 || email->fromAuto);
    EXPECT_NE(covering(drawings, userText, "username"), nullptr);
    EXPECT_NE(covering(drawings, bulletText, "password"), nullptr);
    // The recorded field (reaching past the right edge) is hidden too, clipped.
    const auto field = std::find_if(drawings.begin(), drawings.end(), [](const UserAnnotation& d) {
        return d.autoHidden == "username" && d.points[0].x > 0.89;
    });
    ASSERT_NE(field, drawings.end());
    EXPECT_DOUBLE_EQ(field->points[1].x, 1.0);
    // "Annotations" is no user name: nothing covers that line.
    for (const auto& d : drawings)
        EXPECT_LT(coveredShare(d, QRectF(60, 336, 200, 14), kWidth, kHeight), 0.2);

    EXPECT_EQ(steps[0].title, "Click your username in Annotations");
    EXPECT_EQ(steps[0].templateTitle, "Click your username in Annotations");
    EXPECT_EQ(steps[0].facts->target, "your username");

    // A second pass finds the same places and adds nothing.
    const auto first = drawings;
    maskSensitiveFields(steps, {}, recording, false, true);
    EXPECT_EQ(steps[0].userAnnotations, first);
}

TEST_F(SensitiveMaskingFrameTest, SettingOffChangesNothingUnlessForced)
{
    const RecordingData recording = makeRecording();
    auto steps = oneStep("Click “annlee”");
    const auto before = steps;
    maskSensitiveFields(steps, {}, recording, false, false);
    EXPECT_EQ(steps, before);
    maskSensitiveFields(steps, {}, recording, true, false);
    EXPECT_NE(covering(steps[0].userAnnotations, emailText, "email"), nullptr);
    EXPECT_EQ(steps[0].title, "Click your username");
}

TEST_F(SensitiveMaskingFrameTest, StepsOutsideTheFramesOrWithTheirOwnPicture)
{
    const RecordingData recording = makeRecording();
    auto steps = oneStep("Click “annlee”");
    steps.push_back(steps[0]);
    steps.push_back(steps[0]);
    steps[0].frameIndex = -1;
    steps[1].frameIndex = 2;
    steps[2].imageFile = "uploads/picture.png";
    const auto before = steps;
    maskSensitiveFields(steps, {}, recording, false, true);
    EXPECT_EQ(steps, before);
}

TEST_F(SensitiveMaskingFrameTest, RecordedFieldsByTimeAndTheNinetyPercentRule)
{
    r.frame(0.0);
    r.frame(5.0);
    const auto fieldAt = [](double time, NormalizedRect frame, PrivateField::Kind kind) {
        UIElementInfo e;
        e.privateFields = std::vector<PrivateField>{{kind, frame, std::nullopt}};
        TimelineEvent event = test::pointerEvent(TimelineEvent::Kind::move, time, 0.5, 0.5);
        event.element = e;
        return event;
    };
    r.events = {fieldAt(3.8, {0.1, 0.1, 0.2, 0.05}, PrivateField::Kind::password),   // 1.2 s before: counts
                fieldAt(3.79, {0.1, 0.3, 0.2, 0.05}, PrivateField::Kind::email),     // 1.21 s before: not
                fieldAt(5.2, {0.1, 0.5, 0.2, 0.05}, PrivateField::Kind::username),   // 0.2 s after: counts
                fieldAt(5.0, {1.2, 0.5, 0.2, 0.05}, PrivateField::Kind::username)};  // off the frame: dropped
    r.write(6.0);
    const RecordingData recording = loadRecordingData(folder);

    Step step;
    step.frameIndex = 1;
    // An existing hide drawing covers 90 % of the password box: nothing new there.
    UserAnnotation mine;
    mine.kind = UserAnnotation::Kind::redact;
    mine.points = {{0.098, 0.098}, {0.098 + 0.204 * 0.91, 0.098 + 0.054}};
    step.userAnnotations = {mine};
    std::vector<Step> steps{step};
    maskSensitiveFields(steps, {}, recording, false, true);
    ASSERT_EQ(steps[0].userAnnotations.size(), 2u);
    EXPECT_EQ(steps[0].userAnnotations[1].autoHidden, "username");

    // At 89 % the box gets a drawing of its own.
    steps = {step};
    steps[0].userAnnotations[0].points[1].x = 0.098 + 0.204 * 0.89;
    maskSensitiveFields(steps, {}, recording, false, true);
    ASSERT_EQ(steps[0].userAnnotations.size(), 3u);
    EXPECT_EQ(steps[0].userAnnotations[1].autoHidden, "password");
    const auto& password = steps[0].userAnnotations[1].points;
    EXPECT_DOUBLE_EQ(password[0].x, 0.098);
    EXPECT_DOUBLE_EQ(password[1].y, 0.152);
}

TEST_F(SensitiveMaskingFrameTest, TypedValuesAreScrubbed)
{
    r.frame(0.0);
    r.write(1.0);
    const RecordingData recording = loadRecordingData(folder);
    DetectedStep typedEmail;
    typedEmail.kind = StepKind::typing;
    typedEmail.action = test::action(K::typing, 0.1, 0.5, test::element("AXTextField", "Email"), "Bob@Mail.org");
    auto steps = oneStep("Check bob@mail.org and “BOB@MAIL.ORG”");
    steps[0].facts->pageBefore = "Inbox – bob@mail.org";
    steps[0].detail = "bob@mail.org";
    maskSensitiveFields(steps, {typedEmail}, recording, false, true);
    EXPECT_EQ(steps[0].title, "Check your email address and your email address");
    EXPECT_EQ(steps[0].facts->pageBefore, "Inbox – your email address");
    EXPECT_EQ(steps[0].detail, "bob@mail.org"); // narration texts are left as said
}

} // namespace
} // namespace quorva
