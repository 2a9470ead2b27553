#include "model/Step.h"

#include <gtest/gtest.h>

using namespace quorva;

namespace {

void expectRect(const std::optional<NormalizedRect>& actual, const std::optional<NormalizedRect>& expected)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected)
        return;
    EXPECT_NEAR(actual->x, expected->x, 1e-12);
    EXPECT_NEAR(actual->y, expected->y, 1e-12);
    EXPECT_NEAR(actual->width, expected->width, 1e-12);
    EXPECT_NEAR(actual->height, expected->height, 1e-12);
}

Annotation targetAt(NormalizedRect rect, std::optional<NormalizedPoint> point = std::nullopt)
{
    Annotation a;
    a.targetRect = rect;
    a.point = point;
    return a;
}

} // namespace

TEST(StepVisibleRect, ZoomCropAndWholePicture)
{
    struct Case {
        const char* name;
        std::optional<double> zoom;
        std::optional<NormalizedPoint> center;
        std::optional<NormalizedRect> crop;
        bool cropEnabled;
        std::vector<Annotation> annotations;
        std::optional<NormalizedRect> expected;
    };
    const NormalizedRect crop{0.1, 0.2, 0.3, 0.4};
    const Case cases[] = {
        {"zoom 2 centred", 2.0, NormalizedPoint{0.5, 0.5}, {}, false, {}, NormalizedRect{0.25, 0.25, 0.5, 0.5}},
        {"zoom 2 pushed inside", 2.0, NormalizedPoint{0.9, 0.1}, {}, false, {}, NormalizedRect{0.5, 0, 0.5, 0.5}},
        {"zoom 4 on the highlight", 4.0, {}, {}, false, {targetAt({0.2, 0.2, 0.1, 0.1})},
         NormalizedRect{0.125, 0.125, 0.25, 0.25}},
        {"zoom 1 ignored", 1.0, {}, crop, true, {}, crop},
        {"zoom below 1 ignored", 0.5, {}, {}, false, {}, std::nullopt},
        {"zoom wins over crop", 2.0, NormalizedPoint{0.5, 0.5}, crop, true, {}, NormalizedRect{0.25, 0.25, 0.5, 0.5}},
        {"crop of height 0", {}, {}, NormalizedRect{0.1, 0.1, 0.5, 0}, true, {}, std::nullopt},
        {"crop not enabled", {}, {}, crop, false, {}, std::nullopt},
        {"crop enabled, not clamped", {}, {}, NormalizedRect{-0.1, 0.5, 0.8, 0.9}, true, {},
         NormalizedRect{-0.1, 0.5, 0.8, 0.9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Step s;
        s.zoom = c.zoom;
        s.zoomCenter = c.center;
        s.crop = c.crop;
        s.cropEnabled = c.cropEnabled;
        s.annotations = c.annotations;
        expectRect(s.visibleRect(), c.expected);
    }
}

TEST(StepFocusPoint, PreferenceOrder)
{
    Step s;
    EXPECT_EQ(s.focusPoint(), (NormalizedPoint{0.5, 0.5}));
    s.crop = NormalizedRect{0.2, 0.4, 0.4, 0};
    EXPECT_EQ(s.focusPoint(), (NormalizedPoint{0.4, 0.4})); // height and cropEnabled not consulted
    s.crop = NormalizedRect{0.2, 0.4, 0, 0.4};
    EXPECT_EQ(s.focusPoint(), (NormalizedPoint{0.5, 0.5}));
    s.annotations = {targetAt({0.1, 0.1, 0, 0.2}, NormalizedPoint{0.3, 0.7}), targetAt({0.6, 0.6, 0.2, 0.2})};
    EXPECT_EQ(s.focusPoint(), (NormalizedPoint{0.3, 0.7})); // the second highlight is never consulted
    s.annotations[0].targetRect = NormalizedRect{0.2, 0.2, 0.2, 0.4};
    EXPECT_NEAR(s.focusPoint().x, 0.3, 1e-12);
    EXPECT_NEAR(s.focusPoint().y, 0.4, 1e-12);
}

TEST(StepRenderHash, ChangesExactlyWithTheRenderedFields)
{
    Step base;
    base.callout = "Save";
    base.keys = {"⌘", "S"};
    const auto hash = base.renderHash();
    EXPECT_EQ(Step(base).renderHash(), hash);

    // Fields that do not change the picture leave the hash alone.
    for (auto change : std::vector<std::function<void(Step&)>>{
             [](Step& s) { s.title = "Other"; }, [](Step& s) { s.detail = "Other"; },
             [](Step& s) { s.lensCenter = NormalizedPoint{0.1, 0.1}; }, [](Step& s) { s.id = Uuid::random(); },
             [](Step& s) { s.confidence = 0.2; }, [](Step& s) { s.polish = PolishState::kept; }}) {
        Step s = base;
        change(s);
        EXPECT_EQ(s.renderHash(), hash);
    }
    // Fields that do change it change the hash.
    for (auto change : std::vector<std::function<void(Step&)>>{
             [](Step& s) { s.callout = "Save as"; }, [](Step& s) { s.keys[1] = "D"; },
             [](Step& s) { s.crop = NormalizedRect{0, 0, 0.5, 0.5}; }, [](Step& s) { s.cropEnabled = true; },
             [](Step& s) { s.zoom = 2; }, [](Step& s) { s.frameIndex = 4; },
             [](Step& s) { s.showCallout = false; }, [](Step& s) { s.imageFile = "uploads/a.png"; },
             [](Step& s) {
                 UserAnnotation a;
                 a.points = {{0, 0}, {1, 1}};
                 s.userAnnotations.push_back(a);
             },
             [](Step& s) { s.annotations.push_back(Annotation{}); }}) {
        Step s = base;
        change(s);
        EXPECT_NE(s.renderHash(), hash);
    }
    // -0 and +0 hash alike.
    Step a = base, b = base;
    a.zoom = 0.0;
    b.zoom = -0.0;
    EXPECT_EQ(a.renderHash(), b.renderHash());
}
