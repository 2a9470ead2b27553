#include "pins/AccessibilityPinInspector.h"

#include <gtest/gtest.h>

#include <map>

namespace quorva {
namespace {

// A small accessibility tree: each element has attributes, children and a frame.
struct FakeElement : AccessibleElement, std::enable_shared_from_this<FakeElement> {
    std::map<std::string, std::string, std::less<>> attributes;
    std::vector<std::shared_ptr<FakeElement>> kids;
    std::weak_ptr<FakeElement> parent;
    std::optional<ScreenRect> rect;
    std::int64_t pid = 4242;

    std::optional<std::string> text(std::string_view attribute) const override
    {
        auto it = attributes.find(attribute);
        return it == attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    AccessibleElementRef element(std::string_view attribute) const override
    {
        return attribute == "AXParent" ? parent.lock() : nullptr;
    }
    std::optional<bool> boolean(std::string_view) const override { return std::nullopt; }
    bool hasAttribute(std::string_view attribute) const override { return attributes.count(attribute) > 0; }
    std::vector<AccessibleElementRef> children(std::size_t limit) const override
    {
        std::vector<AccessibleElementRef> out(kids.begin(), kids.begin() + std::min(limit, kids.size()));
        return out;
    }
    std::optional<ScreenRect> frame() const override { return rect; }
    std::optional<std::int64_t> processID() const override { return pid; }
    bool isSameElement(const AccessibleElement& other) const override { return this == &other; }

    // What the element's text answers for a point (see elementAtTextPosition).
    std::map<std::pair<int, int>, std::shared_ptr<FakeElement>> textAt;
    AccessibleElementRef elementAtTextPosition(double x, double y) const override
    {
        auto it = textAt.find({static_cast<int>(x), static_cast<int>(y)});
        return it == textAt.end() ? nullptr : it->second;
    }

    std::shared_ptr<FakeElement> add(std::map<std::string, std::string, std::less<>> attrs,
                                     std::optional<ScreenRect> frame = {})
    {
        auto child = std::make_shared<FakeElement>();
        child->attributes = std::move(attrs);
        child->rect = frame;
        child->parent = weak_from_this();
        kids.push_back(child);
        return child;
    }
};

struct FakeService : AccessibilityService {
    std::map<std::pair<int, int>, AccessibleElementRef> at;
    bool trusted = true;
    bool isTrusted() override { return trusted; }
    AccessibleElementRef elementAt(double x, double y) override
    {
        auto it = at.find({static_cast<int>(x), static_cast<int>(y)});
        return it == at.end() ? nullptr : it->second;
    }
    AccessibleElementRef focusedElement() override { return nullptr; }
    void enableManualAccessibility(std::int64_t) override {}
    ApplicationInfo application(std::int64_t) override { return {}; }
};

class PageInspection : public ::testing::Test {
protected:
    PageInspection()
    {
        window = std::make_shared<FakeElement>();
        window->attributes = {{"AXRole", "AXWindow"}, {"AXTitle", "Profile - Chromium"}};
        toolbarButton = window->add({{"AXRole", "AXButton"}, {"AXTitle", "Reload"}}, ScreenRect{0, 0, 20, 20});
        page = window->add({{"AXRole", "AXWebArea"}, {"AXURL", "https://www.example.com/users/12345/profile?x=1"},
                            {"AXTitle", "Profile"}},
                           ScreenRect{0, 100, 800, 600});
        auto main = page->add({{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkMain"}}, ScreenRect{0, 100, 800, 500});
        first = main->add({{"AXRole", "AXButton"}, {"AXTitle", "Save"}, {"AXDOMIdentifier", "save-1234"}},
                          ScreenRect{100, 200, 80, 20});
        second = main->add({{"AXRole", "AXButton"}}, ScreenRect{100, 300, 80, 20});
        secondText = second->add({{"AXRole", "AXStaticText"}, {"AXValue", " Save "}}, ScreenRect{110, 302, 40, 16});
        service->at[{10, 10}] = toolbarButton;
        service->at[{110, 210}] = first;
        service->at[{115, 305}] = secondText;
        service->at[{400, 650}] = page;
    }

    std::shared_ptr<AccessibilityPinInspector> chromium()
    {
        return AccessibilityPinInspector::make(RunningApp{4242, std::string("chromium"), "chromium"},
                                               [this] { return service; });
    }

    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::shared_ptr<FakeElement> window, toolbarButton, page, first, second, secondText;
};

TEST_F(PageInspection, CapturesAButtonOnThePage)
{
    const auto captured = chromium()->capture(QPoint(115, 305));
    EXPECT_EQ(captured.element.role, "AXButton");
    EXPECT_EQ(captured.element.visibleText, "Save") << "text of another application is trimmed";
    EXPECT_EQ(captured.element.ordinal, 2);
    EXPECT_EQ(captured.element.sameNameCount, 2);
    EXPECT_EQ(captured.element.landmark, "main");
    EXPECT_EQ(captured.element.axPathBrowser, "chromium");
    ASSERT_TRUE(captured.element.axPath);
    EXPECT_EQ(captured.element.axPath->size(), 2u);
    EXPECT_EQ(captured.strength, PinStrength::medium);
    EXPECT_EQ(captured.page.domain, "example.com");
    EXPECT_EQ(captured.page.normalizedURL, "example.com/users/12345/profile");
    EXPECT_EQ(captured.page.match, (URLMatch{URLMatchScope::similarPages, "example.com/users/*/profile"}));
    EXPECT_EQ(captured.page.browserName, "Chromium");
    EXPECT_EQ(captured.page.pageTitle, "Profile");
    EXPECT_FALSE(captured.app);
    ASSERT_TRUE(captured.placement);
    EXPECT_DOUBLE_EQ(captured.placement->rect.y, 200.0 / 600.0);
    EXPECT_EQ(captured.summary, "button “Save”");
}

TEST_F(PageInspection, UnstableDomIdIsReportedButNotKept)
{
    const auto captured = chromium()->capture(QPoint(110, 210));
    EXPECT_EQ(captured.element.reportedDOMIdentifier, "save-1234");
    EXPECT_FALSE(captured.element.domIdentifier);
    EXPECT_EQ(captured.element.ordinal, 1);
}

TEST_F(PageInspection, BrowserChromeIsRefused)
{
    auto inspector = chromium();
    EXPECT_FALSE(inspector->hoverTarget(QPoint(10, 10)));
    try {
        inspector->capture(QPoint(10, 10));
        FAIL();
    } catch (const PageCaptureError& error) {
        EXPECT_STREQ(error.what(), "That's part of the browser, not the web page. Choose something on the page itself.");
    }
}

// Picking the page itself: every walk stops at it, none climbs to the window
// (whose landmark, here, must not become the page's).
TEST_F(PageInspection, PickingThePageStopsAtThePage)
{
    window->attributes["AXSubrole"] = "AXLandmarkRegion";
    const auto captured = chromium()->capture(QPoint(400, 650));
    EXPECT_EQ(captured.element.role, "AXWebArea");
    ASSERT_TRUE(captured.element.axPath);
    EXPECT_TRUE(captured.element.axPath->empty());
    EXPECT_FALSE(captured.element.landmark);
}

TEST_F(PageInspection, HoverGivesFrameAndSummary)
{
    const auto hover = chromium()->hoverTarget(QPoint(115, 305));
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->frame, QRect(100, 300, 80, 20));
    EXPECT_EQ(hover->summary, "button “Save”");
}

// The service answers with the page itself: the inspector goes down to the button.
TEST_F(PageInspection, DrillsDownFromThePageToTheElement)
{
    service->at[{120, 310}] = page;
    const auto hover = chromium()->hoverTarget(QPoint(120, 310));
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->summary, "button “Save”");
}

// The hit test stops at the page, and no box below it holds the point (a
// link in a region of no size, placed by the page outside its parents'
// boxes): the page's text at the point tells the link, before any box.
TEST_F(PageInspection, PageTextFindsWhatTheHitTestAndTheBoxesMiss)
{
    auto region = page->add({{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkRegion"}, {"AXTitle", "Notes"}});
    auto paragraph = region->add({{"AXRole", "AXGroup"}}, ScreenRect{40, 640, 400, 24});
    auto link = paragraph->add({{"AXRole", "AXLink"}, {"AXTitle", "travel policy"}, {"AXDOMIdentifier", "policy-link"}},
                               ScreenRect{137, 640, 126, 24});
    // Below the main landmark, in a region without a box: the boxes lead nowhere.
    service->at[{150, 650}] = page;
    EXPECT_EQ(chromium()->capture(QPoint(150, 650)).element.role, "AXWebArea") << "without the text, the page";

    page->textAt[{150, 650}] = link;
    const auto hover = chromium()->hoverTarget(QPoint(150, 650));
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->summary, "link “travel policy”");
    EXPECT_EQ(hover->frame, QRect(137, 640, 126, 24));
    const auto captured = chromium()->capture(QPoint(150, 650));
    EXPECT_EQ(captured.element.role, "AXLink");
    EXPECT_EQ(captured.element.name, "travel policy");
    EXPECT_EQ(captured.element.domIdentifier, "policy-link");
    EXPECT_EQ(captured.element.landmark, "region");
    EXPECT_EQ(captured.element.landmarkName, "Notes");
    ASSERT_TRUE(captured.element.axPath);
    EXPECT_EQ(captured.element.axPath->size(), 3u) << "region, paragraph, link";

    // The text comes before the boxes: where the boxes lead to the second
    // button, the text names the first.
    service->at[{120, 310}] = page;
    page->textAt[{120, 310}] = first;
    EXPECT_EQ(chromium()->hoverTarget(QPoint(120, 310))->frame, QRect(100, 200, 80, 20));
    // The text answering with the page itself leaves it to the boxes.
    page->textAt[{120, 310}] = page;
    EXPECT_EQ(chromium()->hoverTarget(QPoint(120, 310))->frame, QRect(100, 300, 80, 20));
}

TEST_F(PageInspection, NothingThereAndNoAddress)
{
    EXPECT_THROW(chromium()->capture(QPoint(1, 1)), PageCaptureError);
    page->attributes["AXURL"] = "about:blank";
    EXPECT_THROW(chromium()->capture(QPoint(115, 305)), PageCaptureError);
}

TEST_F(PageInspection, ApplicationWindowPin)
{
    auto inspector = AccessibilityPinInspector::make(RunningApp{4242, std::string("org.example.Editor"), "Editor"},
                                                     [this] { return service; });
    const auto captured = inspector->capture(QPoint(10, 10));
    ASSERT_TRUE(captured.app);
    EXPECT_EQ(captured.app->root, PinRootKind::window);
    EXPECT_EQ(captured.app->windowTitle, "Profile - Chromium");
    EXPECT_EQ(captured.page.normalizedURL, "app:org.example.Editor");
    EXPECT_EQ(captured.page.match, (URLMatch{URLMatchScope::site, "app:org.example.Editor"}));
    EXPECT_EQ(captured.element.axPathBrowser, "app-native");
    EXPECT_EQ(captured.strength, PinStrength::strong) << "a unique label";
}

TEST_F(PageInspection, OwnAndDesktopAppsGetNoInspector)
{
    EXPECT_FALSE(AccessibilityPinInspector::make(RunningApp{1, std::string("quorva"), "Quorva"}, [this] { return service; }));
    EXPECT_FALSE(AccessibilityPinInspector::make(RunningApp{1, std::nullopt, "x"}, [this] { return service; }));
}

// Under the point lie a large panel and, on it, a small control (listed
// after the panel and before it): the smallest holding the point wins, of
// equal areas the earlier.
TEST_F(PageInspection, DrillDownTakesTheSmallestElementUnderThePoint)
{
    auto area = page->add({{"AXRole", "AXGroup"}}, ScreenRect{300, 400, 300, 200});
    auto small = area->add({{"AXRole", "AXButton"}, {"AXTitle", "Small"}}, ScreenRect{350, 450, 40, 20});
    area->add({{"AXRole", "AXGroup"}, {"AXTitle", "Panel"}}, ScreenRect{300, 400, 300, 200}); // on top, larger
    service->at[{360, 455}] = page;
    auto hover = chromium()->hoverTarget(QPoint(360, 455));
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->summary, "button “Small”");
    auto twinA = area->add({{"AXRole", "AXLink"}, {"AXTitle", "First"}}, ScreenRect{500, 500, 30, 30});
    area->add({{"AXRole", "AXLink"}, {"AXTitle", "Second"}}, ScreenRect{500, 500, 30, 30});
    service->at[{510, 510}] = page;
    hover = chromium()->hoverTarget(QPoint(510, 510));
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->summary, "link “First”");
}

// The step up from the element under the pointer stops at the Part's
// interactive roles, headings, images, list items and cells included.
struct StepUpCase {
    const char* name;
    const char* role;
    bool stops;
};

void PrintTo(const StepUpCase& c, std::ostream* out)
{
    *out << c.name;
}

class InteractiveStepUp : public PageInspection, public ::testing::WithParamInterface<StepUpCase> {};

TEST_P(InteractiveStepUp, StaticTextInsideAnElement)
{
    auto main = page->kids.front();
    auto holder = main->add({{"AXRole", GetParam().role}, {"AXTitle", "Holder"}}, ScreenRect{100, 500, 200, 40});
    auto text = holder->add({{"AXRole", "AXStaticText"}, {"AXValue", "inner"}}, ScreenRect{110, 505, 50, 20});
    service->at[{115, 510}] = text;
    const auto hover = chromium()->hoverTarget(QPoint(115, 510));
    ASSERT_TRUE(hover);
    if (GetParam().stops)
        EXPECT_EQ(hover->frame, QRect(100, 500, 200, 40)) << GetParam().role;
    else
        EXPECT_EQ(hover->frame, QRect(110, 505, 50, 20)) << GetParam().role;
}

INSTANTIATE_TEST_SUITE_P(Roles, InteractiveStepUp,
                         ::testing::Values(StepUpCase{"Heading", "AXHeading", true}, StepUpCase{"Image", "AXImage", true},
                                           StepUpCase{"ListItem", "AXListItem", true},
                                           StepUpCase{"Cell", "AXCell", true}, StepUpCase{"Link", "AXLink", true},
                                           StepUpCase{"ColorWell", "AXColorWell", true},
                                           StepUpCase{"DateField", "AXDateField", true},
                                           StepUpCase{"Stepper", "AXStepper", true},
                                           StepUpCase{"Paragraph", "AXParagraph", false},
                                           StepUpCase{"List", "AXList", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrowserCatalogTest, ExactIds)
{
    EXPECT_EQ(BrowserCatalog::browser("chromium")->name, "Chromium");
    EXPECT_EQ(BrowserCatalog::browser("firefox-esr")->engine, BrowserCatalog::Engine::gecko);
    EXPECT_FALSE(BrowserCatalog::browser("firefox-esr")->isSupported);
    EXPECT_FALSE(BrowserCatalog::browser("CHROMIUM"));
}

// Browsers installed from Flathub are known by their application ids.
TEST(BrowserCatalogTest, FlatpakApplicationIds)
{
    const struct {
        const char* id;
        const char* name;
        BrowserCatalog::Engine engine;
        bool supported;
    } rows[] = {
        {"org.chromium.Chromium", "Chromium", BrowserCatalog::Engine::chromium, true},
        {"com.google.Chrome", "Google Chrome", BrowserCatalog::Engine::chromium, true},
        {"com.google.ChromeDev", "Google Chrome Dev", BrowserCatalog::Engine::chromium, true},
        {"com.brave.Browser", "Brave", BrowserCatalog::Engine::chromium, true},
        {"com.microsoft.Edge", "Microsoft Edge", BrowserCatalog::Engine::chromium, true},
        {"com.vivaldi.Vivaldi", "Vivaldi", BrowserCatalog::Engine::chromium, true},
        {"com.opera.Opera", "Opera", BrowserCatalog::Engine::chromium, true},
        {"org.mozilla.firefox", "Firefox", BrowserCatalog::Engine::gecko, false},
        {"io.github.ungoogled_software.ungoogled_chromium", "Ungoogled Chromium", BrowserCatalog::Engine::chromium,
         true},
        {"com.github.Eloston.UngoogledChromium", "Ungoogled Chromium", BrowserCatalog::Engine::chromium, true},
        {"org.gnome.Epiphany", "GNOME Web", BrowserCatalog::Engine::webkit, false},
    };
    for (const auto& row : rows) {
        const auto browser = BrowserCatalog::browser(row.id);
        ASSERT_TRUE(browser) << row.id;
        EXPECT_EQ(browser->name, row.name) << row.id;
        EXPECT_EQ(browser->engine, row.engine) << row.id;
        EXPECT_EQ(browser->isSupported, row.supported) << row.id;
    }
    EXPECT_FALSE(BrowserCatalog::browser("org.chromium.chromium")) << "exact, case-sensitive";
    EXPECT_FALSE(BrowserCatalog::browser("com.google.Chrome.Canary"));
}

} // namespace
} // namespace quorva
