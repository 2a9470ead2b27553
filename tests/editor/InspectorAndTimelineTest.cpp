#include "editor/AnnotationInspectorModel.h"
#include "editor/CanvasGeometry.h"
#include "editor/RecordingTimeline.h"

#include "annotations/AnnotationTools.h"
#include "document/DocumentFixture.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace quorva {
namespace {

using Kind = UserAnnotation::Kind;

class Inspector : public test::GuiTest {
protected:
    void SetUp() override
    {
        folder = std::make_unique<test::RecordingFolder>(1);
        Step step = test::frameStep(0, 0);
        UserAnnotation box;
        box.kind = Kind::box;
        box.points = {{0.1, 0.1}, {0.3, 0.3}};
        box.lineWidth = 3;
        box.hex = "#123456";
        UserAnnotation text;
        text.kind = Kind::text;
        text.points = {{0.02, 0.97}};
        text.text = "Hi";
        step.userAnnotations = {box, text};
        folder->guide.steps = {step};
        document = folder->open();
        model = std::make_unique<AnnotationInspectorModel>(document.get(), &tools, &undo);
        model->setStep(document->guide().steps[0]);
    }
    void select(std::size_t i)
    {
        const Step& s = document->guide().steps[0];
        tools.setSelection(AnnotationSelection{s.id, s.userAnnotations[i].id});
        model->setStep(s);
    }
    const UserAnnotation& drawing(std::size_t i) const { return document->guide().steps[0].userAnnotations[i]; }

    std::unique_ptr<test::RecordingFolder> folder;
    std::unique_ptr<GuideDocument> document;
    AnnotationToolState tools;
    QUndoStack undo;
    std::unique_ptr<AnnotationInspectorModel> model;
};

TEST_F(Inspector, ShowsNothingWithoutASelectionOnThisStep)
{
    EXPECT_FALSE(model->selectedAnnotation());
    tools.setSelection(AnnotationSelection{Uuid::random(), drawing(0).id});
    EXPECT_FALSE(model->selectedAnnotation());
}

TEST_F(Inspector, SwatchesClearCustomColourAndSameColourMakesNoStep)
{
    select(0);
    for (auto color : AnnotationInspectorModel::swatchColors())
        EXPECT_FALSE(model->isCurrentSwatch(color)) << "a custom colour marks no swatch";
    model->chooseColor(AnnotationColor::red);
    EXPECT_EQ(drawing(0).color, AnnotationColor::red);
    EXPECT_FALSE(drawing(0).hex);
    EXPECT_EQ(undo.undoText().toStdString(), "Change Colour");
    model->chooseColor(AnnotationColor::red);
    EXPECT_EQ(undo.count(), 1);
    // Nothing selected: the colour goes to the style of new drawings.
    tools.setSelection(std::nullopt);
    model->chooseColor(AnnotationColor::green);
    EXPECT_EQ(tools.color(), AnnotationColor::green);
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(Inspector, ASliderDragIsOneUndoStepNamedAfterTheSlider)
{
    select(0);
    const auto slider = *AnnotationInspectorModel::slider(Kind::box);
    EXPECT_EQ(slider.label.toStdString(), "Border");
    model->sliderEditingChanged(true, slider.label);
    for (double v : {4.0, 5.5, 7.5})
        model->setSliderValue(slider, v);
    model->sliderEditingChanged(false, slider.label);
    EXPECT_EQ(drawing(0).lineWidth, 7.5);
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText().toStdString(), "Border");
    undo.undo();
    EXPECT_EQ(drawing(0).lineWidth, 3);
    // Outside a drag every change is its own step.
    model->setSliderValue(slider, 5);
    EXPECT_EQ(undo.undoText().toStdString(), "Change Drawing");
}

TEST_F(Inspector, SliderRangesHoldEveryValueTheHandleCanSet)
{
    select(1);
    const auto slider = *AnnotationInspectorModel::slider(Kind::text);
    EXPECT_EQ(model->sliderValue(slider), 12) << "a text without size shows 12";
    EXPECT_LE(slider.min, canvas::kTextSizeRange.min);
    EXPECT_GE(slider.max, canvas::kTextSizeRange.max);
    const auto counter = *AnnotationInspectorModel::slider(Kind::stepMarker);
    EXPECT_GE(counter.max, canvas::kCounterSizeRange.max);
    EXPECT_FALSE(AnnotationInspectorModel::slider(Kind::redact));
}

TEST_F(Inspector, PointerTailStylesAndDelete)
{
    select(1);
    model->setPointer(true);
    ASSERT_TRUE(drawing(1).tail);
    EXPECT_DOUBLE_EQ(drawing(1).tail->x, 0);
    EXPECT_DOUBLE_EQ(drawing(1).tail->y, 1);
    EXPECT_EQ(undo.undoText().toStdString(), "Pointer");
    model->setTextPlain(true);
    EXPECT_EQ(drawing(1).plain, true);
    EXPECT_EQ(undo.undoText().toStdString(), "Text Style");
    model->deleteSelectedDrawing();
    EXPECT_EQ(document->guide().steps[0].userAnnotations.size(), 1u);
    EXPECT_FALSE(tools.selection());
    EXPECT_EQ(undo.undoText().toStdString(), "Delete Drawing");
    model->deleteSelectedDrawing(); // nothing selected any more
    EXPECT_EQ(document->guide().steps[0].userAnnotations.size(), 1u);
    // Nothing selected: the slider writes the tool state and no undo step.
    const auto count = undo.count();
    model->setSliderValue(*AnnotationInspectorModel::slider(Kind::stepMarker), 22);
    EXPECT_EQ(tools.markerSize(), 22);
    EXPECT_EQ(undo.count(), count);
}

TimelineEvent key(double time, std::string text, KeyInfo::Kind kind = KeyInfo::Kind::text)
{
    TimelineEvent e;
    e.kind = TimelineEvent::Kind::key;
    e.time = time;
    e.key = KeyInfo{kind, std::move(text), 0, false};
    return e;
}

TimelineEvent click(double time, MouseButton button, std::optional<std::int64_t> count)
{
    TimelineEvent e;
    e.kind = TimelineEvent::Kind::down;
    e.time = time;
    e.button = button;
    e.clickCount = count;
    return e;
}

TimelineEvent scroll(double time, double dy)
{
    TimelineEvent e;
    e.kind = TimelineEvent::Kind::scroll;
    e.time = time;
    e.scrollDY = dy;
    return e;
}

std::vector<std::pair<double, std::string>> rows(const std::vector<TimelineEvent>& events)
{
    std::vector<std::pair<double, std::string>> result;
    for (const auto& entry : timelineEntries(events))
        result.emplace_back(entry.time, entry.title);
    return result;
}

using Rows = std::vector<std::pair<double, std::string>>;

struct TimelineCase {
    const char* name;
    std::vector<TimelineEvent> events;
    Rows expected;
};

void PrintTo(const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, Rows)
{
    EXPECT_EQ(rows(GetParam().events), GetParam().expected);
}

UIElementInfo secureField()
{
    UIElementInfo e;
    e.role = "AXTextField";
    e.subrole = "AXSecureTextField";
    return e;
}

UIElementInfo labelledField(std::string title)
{
    UIElementInfo e;
    e.role = "AXTextField";
    e.title = std::move(title);
    return e;
}

TimelineEvent withElement(TimelineEvent e, UIElementInfo element)
{
    e.element = std::move(element);
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Timeline,
    ::testing::Values(
        TimelineCase{"NoEvents", {}, {}},
        TimelineCase{"OneRun", {key(1.0, "h"), key(1.2, "e"), key(1.4, "y")}, {{1.0, "Typed \u201Chey\u201D"}}},
        TimelineCase{"GapSplitsRuns", {key(1.0, "a"), key(3.0, "b")},
                     {{1.0, "Typed \u201C" "a\u201D"}, {3.0, "Typed \u201C" "b\u201D"}}},
        TimelineCase{"DeleteEditsTheRun",
                     {key(1.0, "a"), key(1.5, "b"), key(2.0, "Delete", KeyInfo::Kind::special), key(2.5, "c")},
                     {{1.0, "Typed \u201C" "ac\u201D"}}},
        TimelineCase{"LateDeleteIsAKey",
                     {key(1.0, "a"), key(3.0, "Delete", KeyInfo::Kind::special)},
                     {{1.0, "Typed \u201C" "a\u201D"}, {3.0, "Pressed Delete"}}},
        TimelineCase{"DeletedToNothing", {key(1.0, "a"), key(1.2, "Delete", KeyInfo::Kind::special)}, {}},
        TimelineCase{"ScrollBurst", {scroll(1.0, -3), scroll(1.5, -2), scroll(2.1, 1), scroll(2.9, 0)},
                     {{1.0, "Scrolled down"}, {2.9, "Scrolled up"}}},
        TimelineCase{"Clicks",
                     {click(1, MouseButton::left, 3), click(2, MouseButton::right, 2), click(3, MouseButton::left, {})},
                     {{1, "Double-clicked"}, {2, "Right-clicked"}, {3, "Clicked"}}},
        TimelineCase{"ClickEndsTyping", {key(1.0, "a"), click(1.2, MouseButton::left, 1)},
                     {{1.0, "Typed \u201C" "a\u201D"}, {1.2, "Clicked"}}},
        // Linux words: the stored Command key is Super, modifiers read Ctrl, Alt, Shift, Super.
        TimelineCase{"ShortcutWordsForLinux", {key(1.0, "\u2318\u21E7S", KeyInfo::Kind::shortcut)},
                     {{1.0, "Pressed Shift + Super + S"}}},
        TimelineCase{"ControlAltKey", {key(1.0, "\u2325\u2303\u2192", KeyInfo::Kind::shortcut)},
                     {{1.0, "Pressed Ctrl + Alt + Right Arrow"}}},
        TimelineCase{"ReturnReadsEnter", {key(1.0, "Return", KeyInfo::Kind::special)}, {{1.0, "Pressed Enter"}}},
        // Typing into a private field never shows the characters.
        TimelineCase{"SecureFieldIsMasked",
                     {withElement(key(1.0, "h"), secureField()), withElement(key(1.1, "i"), secureField())},
                     {{1.0, "Typed your password"}}},
        TimelineCase{"BulletsAreMasked", {key(1.0, "\u2022\u2022\u2022")}, {{1.0, "Typed your password"}}},
        TimelineCase{"PasswordLabelIsMasked", {withElement(key(1.0, "x"), labelledField("Password"))},
                     {{1.0, "Typed your password"}}},
        TimelineCase{"EmailAddressIsMasked",
                     {key(1.0, "a"), key(1.1, "@"), key(1.2, "b"), key(1.3, "."), key(1.4, "io")},
                     {{1.0, "Typed your email address"}}},
        TimelineCase{"OrdinaryFieldShowsText", {withElement(key(1.0, "x"), labelledField("Search"))},
                     {{1.0, "Typed \u201Cx\u201D"}}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

TEST(TimelineSummary, ElementSummaryTable)
{
    UIElementInfo save;
    save.role = "AXButton";
    save.title = "Save";
    save.appName = "Files";
    save.frame = NormalizedRect{0, 0, 0.1, 0.1};
    EXPECT_EQ(elementSummary(save), "button \u201CSave\u201D \u00B7 Files \u00B7 outline \u2713");
    UIElementInfo group;
    group.role = "AXGroup";
    EXPECT_EQ(elementSummary(group), "unnamed group");
    UIElementInfo frameOnly;
    frameOnly.frame = NormalizedRect{0, 0, 0.1, 0.1};
    EXPECT_EQ(elementSummary(frameOnly), "outline \u2713");
    EXPECT_EQ(elementSummary(UIElementInfo{}), std::nullopt);
    EXPECT_EQ(elementSummary(std::nullopt), std::nullopt);
}

} // namespace
} // namespace quorva
