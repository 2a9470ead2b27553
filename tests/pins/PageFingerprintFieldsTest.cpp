// The fingerprint fields the inspector reads besides role and name: the
// page's DOM identifier and classes, the role description, the heading
// before the element, landmarks and areas, and the selected tabs of an
// application window.

#include "FakeAccessibleTree.h"

#include "pins/AccessibilityPinInspector.h"

#include <gtest/gtest.h>

#include <cctype>

namespace quorva {
namespace {

using test::FakeAccessibility;
using test::FakeAccessible;

std::string readable(std::string name)
{
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// --- A page with headings ----------------------------------------------------

// window
//   heading "Browser heading"            (browser chrome, before the page)
//   web area
//     banner: button "Menu", heading "Site"
//     main
//       group: heading (text "Billing details"), button "Pay"
//       heading "Shipping" > link "Edit address"
//       group > group > button "Ship"
//     heading "After everything"
class PageFields : public ::testing::Test {
protected:
    PageFields()
    {
        window = std::make_shared<FakeAccessible>();
        window->attributes = {{"AXRole", "AXWindow"}, {"AXTitle", "Checkout - Chromium"}};
        window->add({{"AXRole", "AXHeading"}, {"AXTitle", "Browser heading"}}, ScreenRect{0, 0, 100, 20});
        page = window->add({{"AXRole", "AXWebArea"}, {"AXURL", "https://shop.example.com/checkout"}},
                           ScreenRect{0, 100, 1000, 800});
        auto banner = page->add({{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkBanner"}}, ScreenRect{0, 100, 1000, 50});
        menu = banner->add({{"AXRole", "AXButton"}, {"AXTitle", "Menu"}}, ScreenRect{10, 110, 40, 20});
        banner->add({{"AXRole", "AXHeading"}, {"AXTitle", "Site"}}, ScreenRect{60, 110, 200, 20});
        auto main = page->add({{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkMain"}}, ScreenRect{0, 150, 1000, 600});
        auto section = main->add({{"AXRole", "AXGroup"}}, ScreenRect{0, 150, 1000, 100});
        auto billing = section->add({{"AXRole", "AXHeading"}}, ScreenRect{10, 160, 300, 30});
        billing->add({{"AXRole", "AXStaticText"}, {"AXValue", "  Billing details\n"}}, ScreenRect{10, 160, 300, 30});
        pay = section->add({{"AXRole", "AXButton"},
                            {"AXTitle", "Pay"},
                            {"AXDOMIdentifier", "pay-now"},
                            {"AXDOMClassList", "btn  primary-action css-1x2y3z flex"},
                            {"AXRoleDescription", "action button"}},
                           ScreenRect{10, 200, 100, 30});
        auto shipping = main->add({{"AXRole", "AXHeading"}, {"AXTitle", "Shipping"}}, ScreenRect{10, 260, 300, 30});
        editAddress = shipping->add({{"AXRole", "AXLink"}, {"AXTitle", "Edit address"}}, ScreenRect{200, 262, 80, 20});
        auto outer = main->add({{"AXRole", "AXGroup"}}, ScreenRect{0, 300, 1000, 100});
        auto inner = outer->add({{"AXRole", "AXGroup"}}, ScreenRect{0, 300, 1000, 100});
        ship = inner->add({{"AXRole", "AXButton"}, {"AXTitle", "Ship"}}, ScreenRect{10, 310, 100, 30});
        total = inner->add({{"AXRole", "AXStaticText"}, {"AXValue", "Total"}}, ScreenRect{200, 310, 100, 30});
        page->add({{"AXRole", "AXHeading"}, {"AXTitle", "After everything"}}, ScreenRect{10, 800, 300, 30});
    }

    CapturedElement capture(const std::shared_ptr<FakeAccessible>& element)
    {
        auto inspector = AccessibilityPinInspector::make(RunningApp{4242, std::string("chromium"), "chromium"},
                                                         [this] { return service; });
        return inspector->capture(service->place(element));
    }

    std::shared_ptr<FakeAccessibility> service = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeAccessible> window, page;

public:
    std::shared_ptr<FakeAccessible> menu, pay, editAddress, ship, total;
};

TEST_F(PageFields, DomIdentifierClassesAndRoleDescription)
{
    const auto captured = capture(pay);
    EXPECT_EQ(captured.element.reportedDOMIdentifier, "pay-now");
    EXPECT_EQ(captured.element.domIdentifier, "pay-now");
    EXPECT_EQ(captured.element.domClasses, (std::vector<std::string>{"btn", "primary-action"}))
        << "generated and utility classes are left out";
    EXPECT_EQ(captured.element.roleDescription, "action button");
    EXPECT_EQ(captured.strength, PinStrength::strong);
    EXPECT_EQ(captured.summary, "action button “Pay”");
    EXPECT_FALSE(captured.element.axIdentifier);
}

TEST_F(PageFields, NoClassThatPassesLeavesTheClassesAbsent)
{
    pay->attributes["AXDOMClassList"] = "flex css-abc12 p-4";
    EXPECT_FALSE(capture(pay).element.domClasses);
    pay->attributes.erase("AXDOMClassList");
    EXPECT_FALSE(capture(pay).element.domClasses);
}

TEST_F(PageFields, RoleDescriptionIsCutTo40Characters)
{
    pay->attributes["AXRoleDescription"] = std::string(45, 'r');
    EXPECT_EQ(capture(pay).element.roleDescription, std::string(40, 'r'));
}

struct HeadingCase {
    std::string name;
    std::shared_ptr<FakeAccessible> PageFields::*element;
    std::optional<std::string> heading;
};

void PrintTo(const HeadingCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrecedingHeading : public PageFields, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(PrecedingHeading, IsTheNearestHeadingBeforeTheElementOnThePage)
{
    EXPECT_EQ(capture(this->*GetParam().element).element.precedingHeading, GetParam().heading);
}

INSTANTIATE_TEST_SUITE_P(
    Page, PrecedingHeading,
    ::testing::Values(
        // An earlier sibling's heading, named by its text.
        HeadingCase{"earlier sibling read by its text", &PageFields::pay, "Billing details"},
        // The heading that holds the element precedes it.
        HeadingCase{"heading holding the element", &PageFields::editAddress, "Shipping"},
        // Up two levels, the nearest of the headings before.
        HeadingCase{"nearest of several before", &PageFields::ship, "Shipping"},
        HeadingCase{"static text", &PageFields::total, "Shipping"},
        // Nothing before it on the page: the browser's own heading does not count.
        HeadingCase{"none on the page before it", &PageFields::menu, std::nullopt}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return readable(info.param.name); });

// Static text is not a kind of element a page is searched for by: no ordinal.
TEST_F(PageFields, OrdinalOnlyForRolesAPageListsByKind)
{
    const auto text = capture(total);
    EXPECT_FALSE(text.element.ordinal);
    EXPECT_FALSE(text.element.sameNameCount);
    const auto button = capture(ship);
    EXPECT_EQ(button.element.ordinal, 1);
    EXPECT_EQ(button.element.sameNameCount, 1);
}

// --- Landmarks and areas ------------------------------------------------------

struct LandmarkCase {
    std::string name;
    bool web;                           // in a page of a browser, else in an application window
    FakeAccessible::Attributes ancestor; // the element's parent
    std::optional<std::string> landmark;
    std::optional<std::string> landmarkName;
};

void PrintTo(const LandmarkCase& c, std::ostream* out)
{
    *out << c.name;
}

class Landmark : public ::testing::TestWithParam<LandmarkCase> {};

TEST_P(Landmark, WordAndNameOfTheNearestRegion)
{
    const LandmarkCase& c = GetParam();
    auto service = std::make_shared<FakeAccessibility>();
    auto window = std::make_shared<FakeAccessible>();
    window->attributes = {{"AXRole", "AXWindow"}, {"AXTitle", "Main window"}};
    auto root = window;
    if (c.web)
        root = window->add({{"AXRole", "AXWebArea"}, {"AXURL", "https://example.com/a"}}, ScreenRect{0, 0, 800, 600});
    // A parent of the ancestor, named, for the name of a menu.
    auto holder = root->add({{"AXRole", "AXMenuButton"}, {"AXTitle", "File"}}, ScreenRect{0, 0, 800, 600});
    auto ancestor = holder->add(c.ancestor, ScreenRect{0, 0, 800, 600});
    auto button = ancestor->add({{"AXRole", "AXButton"}, {"AXTitle", "Go"}}, ScreenRect{10, 10, 50, 20});
    auto inspector = AccessibilityPinInspector::make(
        c.web ? RunningApp{4242, std::string("chromium"), "chromium"} : RunningApp{4242, std::string("org.example.Editor"), "Editor"},
        [service] { return service; });
    const auto captured = inspector->capture(service->place(button));
    EXPECT_EQ(captured.element.landmark, c.landmark);
    EXPECT_EQ(captured.element.landmarkName, c.landmarkName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Landmark,
    ::testing::Values(
        LandmarkCase{"web navigation", true, {{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkNavigation"}, {"AXTitle", "Site"}}, "navigation", "Site"},
        LandmarkCase{"web banner is header", true, {{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkBanner"}}, "header", std::nullopt},
        LandmarkCase{"web content info is footer", true, {{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkContentInfo"}}, "footer", std::nullopt},
        LandmarkCase{"web complementary is sidebar", true, {{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkComplementary"}}, "sidebar", std::nullopt},
        LandmarkCase{"web region", true, {{"AXRole", "AXGroup"}, {"AXSubrole", "AXLandmarkRegion"}, {"AXDescription", "Billing"}}, "region", "Billing"},
        LandmarkCase{"web dialog", true, {{"AXRole", "AXGroup"}, {"AXSubrole", "AXApplicationAlertDialog"}}, "dialog", std::nullopt},
        LandmarkCase{"web list has no area word", true, {{"AXRole", "AXList"}}, std::nullopt, std::nullopt},
        LandmarkCase{"app list", false, {{"AXRole", "AXList"}}, "list", std::nullopt},
        LandmarkCase{"app toolbar", false, {{"AXRole", "AXToolbar"}, {"AXTitle", "Format"}}, "toolbar", "Format"},
        LandmarkCase{"app menu named by its parent", false, {{"AXRole", "AXMenu"}, {"AXTitle", "ignored"}}, "menu", "File"},
        LandmarkCase{"app named group", false, {{"AXRole", "AXGroup"}, {"AXTitle", "Options"}}, "group", "Options"},
        LandmarkCase{"app unnamed group passed over", false, {{"AXRole", "AXGroup"}}, std::nullopt, std::nullopt},
        LandmarkCase{"app subrole before area word", false, {{"AXRole", "AXToolbar"}, {"AXSubrole", "AXLandmarkSearch"}}, "search", std::nullopt}),
    [](const ::testing::TestParamInfo<LandmarkCase>& info) { return readable(info.param.name); });

// --- Selected tabs of an application window -----------------------------------

TEST(WindowAnchors, FirstFourSelectedNamedTabsInOrder)
{
    auto service = std::make_shared<FakeAccessibility>();
    auto window = std::make_shared<FakeAccessible>();
    window->attributes = {{"AXRole", "AXWindow"}, {"AXTitle", "Settings"}, {"AXSubrole", "AXStandardWindow"}};
    auto tabs = window->add({{"AXRole", "AXTabGroup"}}, ScreenRect{0, 0, 800, 40});
    auto tab = [](const std::shared_ptr<FakeAccessible>& parent, FakeAccessible::Attributes attrs,
                  std::optional<bool> value, std::optional<bool> selected) {
        auto t = parent->add(std::move(attrs), ScreenRect{0, 0, 10, 10});
        if (value)
            t->flags["AXValue"] = *value;
        if (selected)
            t->flags["AXSelected"] = *selected;
        return t;
    };
    tab(tabs, {{"AXRole", "AXRadioButton"}, {"AXTitle", "General"}}, true, std::nullopt);
    tab(tabs, {{"AXRole", "AXRadioButton"}, {"AXTitle", "Off"}}, false, true); // its value says off
    tab(tabs, {{"AXRole", "AXTab"}, {"AXTitle", "Accounts"}}, std::nullopt, true);
    auto unnamed = tab(tabs, {{"AXRole", "AXTab"}}, std::nullopt, true); // named by its text
    unnamed->add({{"AXRole", "AXStaticText"}, {"AXValue", " Privacy "}});
    tab(tabs, {{"AXRole", "AXTab"}}, std::nullopt, true); // no name at all: skipped
    auto table = window->add({{"AXRole", "AXTable"}}, ScreenRect{0, 40, 800, 100});
    tab(table, {{"AXRole", "AXTab"}, {"AXTitle", "In a table"}}, std::nullopt, true); // not searched
    auto group = window->add({{"AXRole", "AXGroup"}}, ScreenRect{0, 140, 800, 100});
    tab(group, {{"AXRole", "AXRadioButton"}, {"AXTitle", "Plain radio"}}, true, std::nullopt); // not a tab
    tab(group, {{"AXRole", "AXRadioButton"}, {"AXSubrole", "AXTabButton"}, {"AXTitle", "Advanced"}}, true, std::nullopt);
    tab(group, {{"AXRole", "AXTab"}, {"AXTitle", "Fifth"}}, std::nullopt, true);
    auto button = window->add({{"AXRole", "AXButton"}, {"AXTitle", "Apply"}}, ScreenRect{10, 300, 60, 20});

    auto inspector = AccessibilityPinInspector::make(RunningApp{4242, std::string("org.example.Settings"), "Settings"},
                                                     [service] { return service; });
    const auto captured = inspector->capture(service->place(button));
    ASSERT_TRUE(captured.app);
    EXPECT_EQ(captured.app->windowSubrole, "AXStandardWindow");
    EXPECT_EQ(captured.app->anchors, (std::vector<ScreenAnchor>{{"AXRadioButton", "General"},
                                                                {"AXTab", "Accounts"},
                                                                {"AXTab", "Privacy"},
                                                                {"AXRadioButton", "Advanced"}}));
    EXPECT_FALSE(captured.element.precedingHeading) << "only pages look for headings";
    EXPECT_FALSE(captured.element.domClasses);
}

} // namespace
} // namespace quorva
