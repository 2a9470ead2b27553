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

// A web sign-in: a pointer rest on "Sign in" lists the page's sign-in
// fields, and the click takes the browser to the next page at once. The
// picture of the next page's step shows none of those fields: their hides
// are not laid on it (they covered the tab the step is about). A field that
// is still there, typed into and outlined by the focus, stays hidden.
TEST_F(SensitiveMaskingFrameTest, FieldsOfThePageBeforeArePutOnNoPictureOfTheNext)
{
    const NormalizedRect email{100.0 / kWidth, 100.0 / kHeight, 300.0 / kWidth, 32.0 / kHeight};
    const NormalizedRect password{100.0 / kWidth, 160.0 / kHeight, 300.0 / kWidth, 32.0 / kHeight};
    const auto field = [&](QPainter& p, const NormalizedRect& box, const QString& label) {
        p.setPen(QColor(110, 110, 110));
        p.setBrush(Qt::white);
        p.drawRect(r.pixels(box));
        r.text(p, 20.0 / kWidth, box.y + 6.0 / kHeight, label, 16);
    };
    const auto signInPage = [&](QPainter& p) {
        p.fillRect(QRect(0, 0, kWidth, kHeight), QColor(245, 245, 245));
        field(p, email, "Email");
        field(p, password, "Password");
        r.button(p, {100.0 / kWidth, 220.0 / kHeight, 100.0 / kWidth, 32.0 / kHeight}, "Sign in");
    };
    r.frame(0.0, signInPage);
    r.frame(1.0, [&](QPainter& p) { // the next page: its tabs where the fields were
        p.fillRect(QRect(0, 0, kWidth, kHeight), QColor(245, 245, 245));
        r.text(p, 100.0 / kWidth, 110.0 / kHeight, "Home", 18);
        r.text(p, 180.0 / kWidth, 168.0 / kHeight, "Notifications", 18);
        p.setPen(QColor(60, 60, 200));
        p.drawLine(180, 194, 300, 194);
    });
    r.frame(4.0, signInPage); // back to the sign-in page
    r.frame(5.0, [&](QPainter& p) { // the password field typed into, with a focus ring round it
        p.setPen(QPen(QColor(40, 110, 230), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.pixels(password).adjusted(-2, -2, 2, 2));
        r.text(p, password.x + 8.0 / kWidth, password.y + 6.0 / kHeight, "ab", 16);
    });
    const auto restOnSignIn = [&](double time) {
        UIElementInfo button = test::element("AXButton", "Sign in");
        button.privateFields = std::vector<PrivateField>{{PrivateField::Kind::email, email, std::nullopt},
                                                         {PrivateField::Kind::password, password, std::nullopt}};
        TimelineEvent rest = test::pointerEvent(TimelineEvent::Kind::hover, time, 0.19, 0.47);
        rest.element = button;
        return rest;
    };
    r.events = {restOnSignIn(0.6), restOnSignIn(4.6)};
    r.write(6.0);
    const RecordingData recording = loadRecordingData(folder);

    Step next;
    next.kind = StepKind::click;
    next.title = "Click “Notifications”";
    next.frameIndex = 1; // 0.4 s after the rest
    Step typedInto = next;
    typedInto.frameIndex = 3; // 0.4 s after the second rest
    std::vector<Step> steps{next, typedInto};
    maskSensitiveFields(steps, {}, recording, false, true);

    const auto pixels = [](const NormalizedRect& box) {
        return QRectF(box.x * kWidth, box.y * kHeight, box.width * kWidth, box.height * kHeight);
    };
    for (const auto& drawing : steps[0].userAnnotations)
        EXPECT_LT(coveredShare(drawing, pixels(password), kWidth, kHeight), 0.2)
            << "a hide of the page before covers the tab: " << drawing.autoHidden.value_or("");
    EXPECT_EQ(covering(steps[0].userAnnotations, pixels(email), "email"), nullptr);
    EXPECT_NE(covering(steps[1].userAnnotations, pixels(password), "password"), nullptr)
        << "the field still shown, typed into, lost its hide";
    EXPECT_NE(covering(steps[1].userAnnotations, pixels(email), "email"), nullptr);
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
