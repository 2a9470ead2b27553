#include "annotations/AnnotationTools.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace quorva {
namespace {

using Kind = UserAnnotation::Kind;

class AnnotationToolsTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "quorva_annotations_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives until the process ends
        }
    }
};

TEST_F(AnnotationToolsTest, Defaults)
{
    const AnnotationToolState state;
    EXPECT_EQ(state.tool(), AnnotationTool::select());
    EXPECT_EQ(state.shape(), Kind::box);
    EXPECT_EQ(state.color(), AnnotationColor::sky);
    EXPECT_FALSE(state.hex());
    EXPECT_FALSE(state.selection());
    EXPECT_EQ(state.lineWidth(), 3.0);
    EXPECT_EQ(state.shapeFill(), UserAnnotation::Fill::outline);
    EXPECT_EQ(state.textSize(), 12.0);
    EXPECT_FALSE(state.textPlain());
    EXPECT_EQ(state.markerSize(), 15.0);
}

TEST_F(AnnotationToolsTest, NewDrawingsWithTheDefaults)
{
    const AnnotationToolState state;
    const UserAnnotation box = state.makeAnnotation(Kind::box, {{0.1, 0.1}, {0.1, 0.1}});
    EXPECT_EQ(box.kind, Kind::box);
    EXPECT_EQ(box.color, AnnotationColor::sky);
    EXPECT_EQ(box.lineWidth, 3);
    EXPECT_FALSE(box.fill);
    EXPECT_FALSE(box.hex);
    EXPECT_FALSE(box.text);
    EXPECT_FALSE(box.size);
    EXPECT_EQ(box.points.size(), 2u);
    EXPECT_EQ(state.makeAnnotation(Kind::freehand, {{0, 0}}).lineWidth, 4);
    EXPECT_NE(state.makeAnnotation(Kind::line, {}).id, state.makeAnnotation(Kind::line, {}).id);
}

TEST_F(AnnotationToolsTest, StyleByKind)
{
    AnnotationToolState state;
    state.setShapeFill(UserAnnotation::Fill::tinted);
    EXPECT_EQ(state.makeAnnotation(Kind::circle, {}).fill, UserAnnotation::Fill::tinted);
    EXPECT_FALSE(state.makeAnnotation(Kind::arrow, {}).fill);

    EXPECT_FALSE(state.makeAnnotation(Kind::stepMarker, {{0.5, 0.5}}).size);
    state.setMarkerSize(20);
    EXPECT_EQ(state.makeAnnotation(Kind::stepMarker, {{0.5, 0.5}}).size, 20);

    const UserAnnotation text = state.makeAnnotation(Kind::text, {{0.5, 0.5}});
    EXPECT_EQ(text.text, std::string());
    EXPECT_FALSE(text.size);
    EXPECT_FALSE(text.plain);
    state.setTextSize(18);
    state.setTextPlain(true);
    const UserAnnotation styled = state.makeAnnotation(Kind::text, {{0.5, 0.5}});
    EXPECT_EQ(styled.size, 18);
    EXPECT_EQ(styled.plain, true);

    state.setHex("FF8800");
    EXPECT_FALSE(state.makeAnnotation(Kind::redact, {}).hex);
    EXPECT_EQ(state.makeAnnotation(Kind::line, {}).hex, "FF8800");
    EXPECT_EQ(state.makeAnnotation(Kind::arrow, {}).hex, "FF8800");
}

TEST_F(AnnotationToolsTest, WritesNotifyOnlyOnChange)
{
    AnnotationToolState state;
    QSignalSpy tool(&state, &AnnotationToolState::toolChanged);
    QSignalSpy color(&state, &AnnotationToolState::colorChanged);
    QSignalSpy width(&state, &AnnotationToolState::lineWidthChanged);
    QSignalSpy selection(&state, &AnnotationToolState::selectionChanged);

    state.setTool(AnnotationTool::select());
    state.setColor(AnnotationColor::sky);
    state.setLineWidth(3.0);
    EXPECT_EQ(tool.count(), 0);
    EXPECT_EQ(color.count(), 0);
    EXPECT_EQ(width.count(), 0);

    state.setTool(AnnotationTool::shapeTool(Kind::arrow));
    state.setTool(AnnotationTool::shapeTool(Kind::arrow));
    state.setTool(AnnotationTool::shapeTool(Kind::circle)); // same case, other kind
    EXPECT_EQ(tool.count(), 2);

    state.setLineWidth(std::nan(""));
    state.setLineWidth(std::nan(""));
    EXPECT_EQ(width.count(), 2); // not a number always counts as changed

    const AnnotationSelection pair{Uuid::random(), Uuid::random()};
    state.setSelection(pair);
    state.setSelection(pair);
    EXPECT_EQ(selection.count(), 2);
    state.setSelection(std::nullopt);
    EXPECT_FALSE(state.selection());
    EXPECT_EQ(selection.count(), 3);
}

TEST_F(AnnotationToolsTest, ToolEquality)
{
    EXPECT_EQ(AnnotationTool::shapeTool(Kind::box), AnnotationTool::shapeTool(Kind::box));
    EXPECT_NE(AnnotationTool::shapeTool(Kind::box), AnnotationTool::shapeTool(Kind::circle));
    EXPECT_EQ(AnnotationTool::freehand(), (AnnotationTool{AnnotationTool::Case::freehand, Kind::circle}));
    EXPECT_NE(AnnotationTool::text(), AnnotationTool::select());
}

TEST_F(AnnotationToolsTest, EachScreenStartsFresh)
{
    AnnotationToolState first;
    first.setColor(AnnotationColor::red);
    first.setTool(AnnotationTool::text());
    first.setSelection(AnnotationSelection{Uuid::random(), Uuid::random()});
    const AnnotationToolState second;
    EXPECT_EQ(second.color(), AnnotationColor::sky);
    EXPECT_EQ(second.tool(), AnnotationTool::select());
    EXPECT_FALSE(second.selection());
}

} // namespace
} // namespace quorva
