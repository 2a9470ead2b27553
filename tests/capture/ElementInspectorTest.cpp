#include "capture/ElementInspector.h"
#include "InputTrackerFakes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorva {
namespace {

using inputtest::FakeAccessibility;
using inputtest::FakeElement;
using inputtest::ManualClock;
using inputtest::makeElement;

const DisplayBounds kDisplay{0, 0, 1000, 500};

class ElementInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = std::make_shared<FakeAccessibility>();
        service->applications[42] = ApplicationInfo{"Browser", "org.example.browser"};
        inspector = std::make_unique<ElementInspector>(kDisplay, service, clock, 7);
        window = makeElement("AXWindow", ScreenRect{0, 0, 1000, 500}, {{"AXTitle", "Example — Browser"}});
    }

    // Registers `element` as what a hit test at its own rectangle finds.
    void hitAt(const std::shared_ptr<FakeElement>& element) { service->hits.emplace_back(*element->rect, element); }

    std::optional<UIElementInfo> clickOn(const std::shared_ptr<FakeElement>& element)
    {
        return inspector->elementAt(element->rect->x + 1, element->rect->y + 1);
    }

    std::shared_ptr<FakeAccessibility> service;
    ManualClock clock;
    std::unique_ptr<ElementInspector> inspector;
    std::shared_ptr<FakeElement> window;
};

TEST_F(ElementInspectorTest, TextInsideAButtonDescribesTheButton)
{
    auto button = window->add(makeElement("AXButton", ScreenRect{100, 100, 80, 20}));
    auto label = button->add(makeElement("AXStaticText", ScreenRect{105, 102, 60, 16}, {{"AXValue", "  Save draft \n"}}));
    hitAt(label);
    const auto info = clickOn(label);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->role, "AXButton");
    EXPECT_EQ(info->title, "Save draft") << "the child text names an unlabelled button";
    EXPECT_EQ(info->frame, (NormalizedRect{0.1, 0.2, 0.08, 0.04}));
    EXPECT_EQ(info->windowTitle, "Example — Browser");
    EXPECT_EQ(info->windowFrame, (NormalizedRect{0, 0, 1, 1}));
    EXPECT_EQ(info->appName, "Browser");
    EXPECT_EQ(info->bundleID, "org.example.browser");
    EXPECT_EQ(service->enabled, (std::vector<std::int64_t>{42}));
}

TEST_F(ElementInspectorTest, AButtonIsNamedByTheTextItShowsBeforeItsTooltip)
{
    // GTK 4: a key with no name of its own, its tooltip as its description.
    auto button = window->add(makeElement("AXButton", ScreenRect{100, 100, 52, 40}, {{"AXDescription", "Pi [Ctrl+P]"}}));
    button->add(makeElement("AXStaticText", ScreenRect{100, 100, 52, 40}, {{"AXValue", "π"}}));
    hitAt(button);
    const auto info = clickOn(button);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "π");
    EXPECT_EQ(info->elementDescription, "Pi [Ctrl+P]");
    EXPECT_EQ(info->label(), "π");
    // A button showing no text keeps its description as its name.
    auto icon = window->add(makeElement("AXButton", ScreenRect{200, 100, 52, 40}, {{"AXDescription", "Clear Display"}}));
    hitAt(icon);
    EXPECT_EQ(clickOn(icon)->label(), "Clear Display");
}

// GTK 4's list and grid views (the icon browser's categories and icons):
// their items have no name; a list item shows a label, a grid's cell an icon
// and its label in a box of their own.
TEST_F(ElementInspectorTest, ListItemsAndGridCellsAreNamedByTheLabelTheyShow)
{
    auto list = window->add(makeElement("AXList", ScreenRect{0, 50, 200, 600}));
    auto item = list->add(makeElement("AXListItem", ScreenRect{13, 127, 180, 36}));
    auto itemLabel = item->add(makeElement("AXStaticText", ScreenRect{13, 127, 180, 36}, {{"AXValue", "Network"}}));
    hitAt(itemLabel);
    const auto listed = clickOn(itemLabel);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->role, "AXListItem");
    EXPECT_EQ(listed->label(), "Network");

    auto grid = window->add(makeElement("AXTable", ScreenRect{207, 46, 800, 700}));
    auto cell = grid->add(makeElement("AXCell", ScreenRect{210, 49, 263, 96}));
    auto box = cell->add(makeElement("AXGroup", ScreenRect{222, 61, 239, 72}));
    box->add(makeElement("AXImage", ScreenRect{222, 61, 239, 48}));
    auto cellLabel = box->add(makeElement("AXStaticText", ScreenRect{222, 117, 239, 16}, {{"AXValue", "network-offline"}}));
    hitAt(cellLabel);
    const auto shown = clickOn(cellLabel);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->role, "AXCell");
    EXPECT_EQ(shown->label(), "network-offline");
}

// A text editor's style schemes: each cell a preview box, described by the
// scheme's name, drawing sample text in a text view. A cell holding a field
// is never named by what was typed into it.
TEST_F(ElementInspectorTest, GridCellsAreNamedByWhatTheirBoxesSayNotByTheTextTheyHold)
{
    auto grid = window->add(makeElement("AXTable", ScreenRect{50, 265, 529, 132}));
    auto scheme = grid->add(makeElement("AXCell", ScreenRect{321, 265, 123, 60}));
    auto preview = scheme->add(makeElement("AXGroup", ScreenRect{321, 265, 123, 60}, {{"AXDescription", "Classic"}}));
    preview->add(makeElement("AXTextArea", ScreenRect{321, 265, 123, 60}, {{"AXValue", "XXXXXXXXXXX   XXXXXXX"}}));
    hitAt(preview);
    const auto previewed = clickOn(preview);
    ASSERT_TRUE(previewed);
    EXPECT_EQ(previewed->role, "AXCell");
    EXPECT_EQ(previewed->label(), "Classic");

    auto typedInto = grid->add(makeElement("AXCell", ScreenRect{50, 330, 123, 60}));
    auto box = typedInto->add(makeElement("AXGroup", ScreenRect{50, 330, 123, 60}));
    box->add(makeElement("AXTextField", ScreenRect{50, 330, 123, 30}, {{"AXValue", "what was typed"}}));
    hitAt(box);
    const auto cell = clickOn(box);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->role, "AXCell");
    EXPECT_FALSE(cell->label()) << "named " << cell->label().value_or("");
}

TEST_F(ElementInspectorTest, UnlabelledElementInALabelledGroupDescribesTheGroup)
{
    auto group = window->add(makeElement("AXGroup", ScreenRect{100, 100, 200, 100}, {{"AXDescription", "Payment"}}));
    auto inner = group->add(makeElement("AXGroup", ScreenRect{110, 110, 100, 50}));
    auto leaf = inner->add(makeElement("AXStaticText", ScreenRect{120, 120, 50, 20}));
    hitAt(leaf);
    const auto info = clickOn(leaf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->role, "AXGroup");
    EXPECT_EQ(info->elementDescription, "Payment");
}

TEST_F(ElementInspectorTest, LabelledElementInAMuchWiderParentDescribesItself)
{
    auto wide = window->add(makeElement("AXGroup", ScreenRect{0, 0, 900, 100}, {{"AXTitle", "Everything"}}));
    auto text = wide->add(makeElement("AXStaticText", ScreenRect{10, 10, 100, 20}, {{"AXTitle", "Total"}}));
    hitAt(text);
    const auto info = clickOn(text);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->role, "AXStaticText");
    EXPECT_EQ(info->title, "Total");
}

// A dialog's grid (zenity's form): each row a label and a field, neither
// tied to the other, with a heading above and a hint below. The field's name
// is the label on its own row to its left, or none.
struct SideLabelCase {
    const char* name;
    const char* role;
    ScreenRect field;
    std::map<std::string, std::string, std::less<>> ownTexts;
    std::optional<std::string> expected;
};

void PrintTo(const SideLabelCase& c, std::ostream* out)
{
    *out << c.name;
}

class SideLabel : public ElementInspectorTest, public ::testing::WithParamInterface<SideLabelCase> {};

TEST_P(SideLabel, NamesAnUnlabelledFieldFromItsRow)
{
    const SideLabelCase& c = GetParam();
    auto grid = window->add(makeElement("AXGroup", ScreenRect{100, 100, 400, 200}));
    grid->add(makeElement("AXStaticText", ScreenRect{100, 100, 200, 20}, {{"AXTitle", "Where should the parcel go?"}}));
    grid->add(makeElement("AXStaticText", ScreenRect{100, 130, 40, 34}, {{"AXTitle", "Name"}}));
    grid->add(makeElement("AXStaticText", ScreenRect{100, 170, 66, 34}, {{"AXTitle", "Door code"}}));
    grid->add(makeElement("AXStaticText", ScreenRect{400, 130, 60, 34}, {{"AXTitle", "required"}}));
    grid->add(makeElement("AXStaticText", ScreenRect{180, 205, 100, 14}, {{"AXTitle", "Digits only"}}));
    grid->add(makeElement("AXButton", ScreenRect{100, 250, 60, 30}, {{"AXTitle", "Help"}}));
    auto texts = c.ownTexts;
    auto field = grid->add(makeElement(c.role, c.field, texts));
    hitAt(field);
    const auto info = clickOn(field);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->role, c.role);
    EXPECT_EQ(info->title, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, SideLabel,
    ::testing::Values(
        SideLabelCase{"EntryBesideItsLabel", "AXTextField", {180, 130, 168, 34}, {}, "Name"},
        SideLabelCase{"NearerOfTwoLabelsOnItsRow", "AXTextField", {180, 170, 168, 34}, {}, "Door code"},
        SideLabelCase{"ListBesideItsLabel", "AXPopUpButton", {180, 170, 168, 34}, {}, "Door code"},
        // A nameless switch or check box on a list's row (GTK 4's): the row's label.
        SideLabelCase{"SwitchBesideItsLabel", "AXCheckBox", {180, 135, 48, 24}, {}, "Name"},
        SideLabelCase{"OwnNameWins", "AXTextField", {180, 130, 168, 34}, {{"AXTitle", "Full name"}}, "Full name"},
        // The label to the right, the heading above and the hint below name nothing.
        SideLabelCase{"NoLabelOnItsRow", "AXTextField", {180, 215, 168, 30}, {}, std::nullopt},
        SideLabelCase{"LabelFarAwayIsNoName", "AXTextField", {420, 170, 60, 34}, {}, std::nullopt},
        // A button is named by itself only.
        SideLabelCase{"ButtonIsNotNamedFromBesideIt", "AXButton", {180, 130, 60, 34}, {}, std::nullopt},
        // Qt names a combo box by the choice it shows: its label names it.
        SideLabelCase{"ListNamedByItsChoiceIsNamedByItsLabel", "AXPopUpButton", {180, 170, 168, 34},
                      {{"AXTitle", "1234"}}, "Door code"}),
    [](const ::testing::TestParamInfo<SideLabelCase>& info) { return std::string(info.param.name); });

// Qt names a combo box by its current text ("Top") and ties its label to it
// ("Tab position:"): the label names it, the choice it shows is its value.
// A combo named by its label already, or without one, is left as it is.
TEST_F(ElementInspectorTest, AComboBoxIsNamedByItsLabelNotItsChoice)
{
    auto label = window->add(makeElement("AXStaticText", ScreenRect{20, 40, 90, 24}, {{"AXValue", "Tab position:"}}));
    auto combo = window->add(makeElement("AXPopUpButton", ScreenRect{300, 40, 120, 24}, {{"AXTitle", "Top"}}));
    combo->titleElement = label;
    hitAt(combo);
    auto info = clickOn(combo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Tab position:");
    EXPECT_EQ(info->value, "Top");
    EXPECT_EQ(info->label(), "Tab position:");

    auto named = window->add(makeElement("AXPopUpButton", ScreenRect{300, 100, 120, 24}, {{"AXTitle", "Tab position:"}}));
    named->titleElement = label;
    hitAt(named);
    info = clickOn(named);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Tab position:");
    EXPECT_FALSE(info->value);

    // A page's select, named by its label, whose text holds the choice too.
    auto pageLabel = window->add(makeElement("AXStaticText", ScreenRect{20, 200, 200, 24}, {{"AXValue", "Size Small"}}));
    auto select = window->add(makeElement("AXPopUpButton", ScreenRect{300, 200, 120, 24}, {{"AXTitle", "Size"}}));
    select->titleElement = pageLabel;
    hitAt(select);
    info = clickOn(select);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Size");
    EXPECT_FALSE(info->value);

    auto alone = window->add(makeElement("AXPopUpButton", ScreenRect{300, 300, 120, 24}, {{"AXTitle", "Medium"}}));
    hitAt(alone);
    info = clickOn(alone);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Medium");
    EXPECT_FALSE(info->value);
}

TEST_F(ElementInspectorTest, LongTitlesAreCutToEightyCharacters)
{
    auto button = window->add(makeElement("AXButton", ScreenRect{10, 10, 10, 10}, {{"AXTitle", std::string(100, 'x')}}));
    hitAt(button);
    EXPECT_EQ(clickOn(button)->title, std::string(80, 'x'));
}

TEST_F(ElementInspectorTest, WebPageGivesTheSiteAndTheArea)
{
    auto page = window->add(makeElement("AXWebArea", ScreenRect{0, 50, 1000, 450}, {{"AXURL", "https://www.example.org/docs?a=1"}}));
    auto nav = page->add(makeElement("AXGroup", ScreenRect{0, 50, 1000, 40}, {{"AXSubrole", "AXLandmarkNavigation"}}));
    auto link = nav->add(makeElement("AXLink", ScreenRect{10, 60, 60, 20}, {{"AXTitle", "Pricing"}}));
    hitAt(link);
    const auto info = clickOn(link);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->website, "example.org");
    EXPECT_EQ(info->area, "navigation");
    EXPECT_FALSE(info->opensPopup);
    EXPECT_EQ(websiteOfAddress("http://wwwx.example.org/"), "wwwx.example.org");
    EXPECT_FALSE(websiteOfAddress("about:blank"));
}

TEST_F(ElementInspectorTest, PopupsAndTheirOpeners)
{
    auto menu = window->add(makeElement("AXMenu", ScreenRect{100, 100, 200, 300}));
    auto item = menu->add(makeElement("AXMenuItem", ScreenRect{100, 120, 200, 20}, {{"AXTitle", "Copy"}}));
    auto popUp = window->add(makeElement("AXPopUpButton", ScreenRect{500, 10, 100, 20}, {{"AXTitle", "Size"}}));
    auto table = window->add(makeElement("AXTable", ScreenRect{500, 100, 400, 300}));
    auto row = table->add(makeElement("AXRow", ScreenRect{500, 120, 400, 20}, {{"AXTitle", "Row"}}));
    row->booleans["AXHasPopup"] = true;
    auto expander = window->add(makeElement("AXButton", ScreenRect{700, 10, 50, 20}, {{"AXTitle", "More"}}));
    expander->booleans["AXExpanded"] = false;
    for (auto& e : {item, popUp, row, expander})
        hitAt(e);

    const auto itemInfo = clickOn(item);
    EXPECT_EQ(itemInfo->popupKind, "menu");
    EXPECT_EQ(itemInfo->popupFrame, (NormalizedRect{0.1, 0.2, 0.2, 0.6}));
    EXPECT_EQ(itemInfo->area, "menu");
    EXPECT_EQ(clickOn(popUp)->opensPopup, true);
    const auto rowInfo = clickOn(row);
    EXPECT_FALSE(rowInfo->opensPopup) << "a table row never opens a pop-up";
    EXPECT_EQ(rowInfo->area, "table");
    EXPECT_EQ(clickOn(expander)->opensPopup, true);
}

// GTK makes a popover's opener its parent. A point inside the popover whose
// hit test stopped at the popover's unnamed content (its item not yet or no
// longer there) is not a click on the opener, which lies elsewhere.
TEST_F(ElementInspectorTest, ClimbStopsAtAParentLyingElsewhere)
{
    auto opener = window->add(makeElement("AXMenuButton", ScreenRect{600, 10, 30, 20}, {{"AXTitle", "Menu"}}));
    auto popover = opener->add(makeElement("AXPopover", ScreenRect{450, 40, 200, 200}));
    auto content = popover->add(makeElement("AXGroup", ScreenRect{460, 50, 180, 150}));
    content->add(makeElement("AXStaticText", ScreenRect{470, 60, 100, 20}, {{"AXValue", "About"}}));
    hitAt(content);
    const auto info = clickOn(content);
    ASSERT_TRUE(info);
    EXPECT_NE(info->role, "AXMenuButton");
    EXPECT_NE(info->title, "Menu") << "named after the opener, which lies elsewhere";
    // Text inside a button still names the button it lies in.
    auto button = content->add(makeElement("AXButton", ScreenRect{470, 100, 100, 24}, {{"AXTitle", "Preferences"}}));
    auto label = button->add(makeElement("AXStaticText", ScreenRect{472, 102, 60, 18}, {{"AXValue", "Preferences"}}));
    service->hits.clear();
    hitAt(label);
    const auto labelInfo = clickOn(label);
    ASSERT_TRUE(labelInfo);
    EXPECT_EQ(labelInfo->role, "AXButton");
    EXPECT_EQ(labelInfo->title, "Preferences");
}

TEST_F(ElementInspectorTest, SignInFieldsAreScannedOncePerWindowWithinHalfASecond)
{
    auto form = window->add(makeElement("AXGroup", ScreenRect{0, 0, 1000, 500}));
    auto password = form->add(makeElement("AXTextField", ScreenRect{10, 10, 200, 20},
                                          {{"AXSubrole", "AXSecureTextField"}, {"AXValue", "hunter2"}}));
    auto email = form->add(makeElement("AXTextField", ScreenRect{10, 40, 200, 20},
                                       {{"AXPlaceholderValue", "E-mail"}, {"AXValue", "ann@example.org"}}));
    form->add(makeElement("AXTextField", ScreenRect{1200, 40, 200, 20}, {{"AXTitle", "Password"}})); // off the display
    auto button = form->add(makeElement("AXButton", ScreenRect{10, 80, 80, 20}, {{"AXTitle", "Sign in"}}));
    hitAt(button);
    hitAt(email);

    const auto first = clickOn(button);
    ASSERT_TRUE(first && first->privateFields);
    ASSERT_EQ(first->privateFields->size(), 2u);
    EXPECT_EQ((*first->privateFields)[0].kind, PrivateField::Kind::password);
    EXPECT_FALSE((*first->privateFields)[0].value) << "a password's value is never kept";
    EXPECT_EQ((*first->privateFields)[1].kind, PrivateField::Kind::email);
    EXPECT_EQ((*first->privateFields)[1].value, "ann@example.org");

    clock.value = 0.3;
    const auto second = clickOn(email);
    ASSERT_TRUE(second && second->privateFields);
    EXPECT_EQ(second->privateFields->size(), 1u) << "no rescan: only its own field";

    clock.value = 0.9;
    EXPECT_EQ(clickOn(button)->privateFields->size(), 2u);
    (void)password;
}

TEST_F(ElementInspectorTest, ASlowApplicationEndsTheScanAtItsBudget)
{
    auto form = window->add(makeElement("AXGroup", ScreenRect{0, 0, 1000, 500}));
    for (int i = 0; i < 50; ++i)
        form->add(makeElement("AXTextField", ScreenRect{10, 10.0 + i, 200, 20}, {{"AXTitle", "Password"}}));
    auto button = window->add(makeElement("AXButton", ScreenRect{900, 400, 50, 20}, {{"AXTitle", "Go"}}));
    hitAt(button);
    for (auto& field : form->kids)
        field->onRead = [this] { clock.value = clock.value + 0.001; };
    const auto info = clickOn(button);
    ASSERT_TRUE(info && info->privateFields);
    EXPECT_GT(info->privateFields->size(), 0u);
    EXPECT_LT(info->privateFields->size(), 50u);
}

TEST_F(ElementInspectorTest, UntrustedOrEmptyLookupsGiveNothing)
{
    EXPECT_FALSE(inspector->elementAt(5, 5)) << "nothing there";
    service->trusted = false;
    auto button = window->add(makeElement("AXButton", ScreenRect{10, 10, 10, 10}, {{"AXTitle", "Go"}}));
    hitAt(button);
    EXPECT_FALSE(clickOn(button));
    service->focused = button;
    EXPECT_FALSE(inspector->focusedElement());
}

TEST_F(ElementInspectorTest, GroupHitIsTestedAgain)
{
    auto group = window->add(makeElement("AXGroup", ScreenRect{0, 0, 100, 100}));
    auto button = group->add(makeElement("AXButton", ScreenRect{0, 0, 100, 100}, {{"AXTitle", "Late"}}));
    service->hits.emplace_back(ScreenRect{0, 0, 100, 100}, group);
    // A group or window hit is asked once more (a fresh tree may answer better the second time).
    const auto first = inspector->elementAt(5, 5);
    EXPECT_EQ(service->hitTests.load(), 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->role, "AXGroup");
    (void)button;
}

TEST_F(ElementInspectorTest, AnElementWhoseReadsTimedOutIsAskedForAgainPatiently)
{
    // A busy application (a loaded machine) may answer the point and then
    // time out on every read of what it found: that tells only the
    // application, and the click would be a step without a name.
    auto button = window->add(makeElement("AXButton", ScreenRect{100, 100, 40, 40}, {{"AXTitle", "8"}}));
    hitAt(button);
    service->readsTimeOut = true;
    const auto info = lookUpPoint(*inspector, 101, 101);
    ASSERT_TRUE(info);
    EXPECT_EQ(service->timeoutsForgotten.load(), 1);
    EXPECT_EQ(info->role, "AXButton");
    EXPECT_EQ(info->title, "8");
}

TEST_F(ElementInspectorTest, AnElementReadOnlyInPartIsAskedForAgainWithPatientReads)
{
    // GTK 4 under load: the look-up finds the text inside the "=" key, its
    // role and box read, and then times out on its name and its parent.
    // That is no button and no window: a click on the background.
    auto button = window->add(makeElement("AXButton", ScreenRect{100, 100, 40, 80}, {{"AXTitle", "="}}));
    hitAt(button);
    service->readsTimeOut = true;
    service->partlyRead = makeElement("AXStaticText", ScreenRect{100, 100, 40, 80});
    const auto info = lookUpPoint(*inspector, 101, 101);
    ASSERT_TRUE(info);
    EXPECT_EQ(service->timeoutsForgotten.load(), 1);
    EXPECT_EQ(service->patientLookUps.load(), 1);
    EXPECT_FALSE(service->patient) << "patience ends with the look-up";
    EXPECT_EQ(info->role, "AXButton");
    EXPECT_EQ(info->title, "=");
    EXPECT_TRUE(info->windowTitle);
}

TEST_F(ElementInspectorTest, APartAnswerIsKeptWhenAskingAgainFindsLess)
{
    auto part = makeElement("AXStaticText", ScreenRect{100, 100, 40, 80});
    service->readsTimeOut = true;
    service->partlyRead = part;
    // Asked again, the application answers nothing at the point at all.
    const auto info = lookUpPoint(*inspector, 101, 101);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->role, "AXStaticText");
}

TEST_F(ElementInspectorTest, WindowListFallbackTakesTheFrontLayerZeroWindowOfAnotherProcess)
{
    const std::vector<WindowListEntry> windows{
        {"Tooltip", "Editor", 50, 101, ScreenRect{0, 0, 500, 500}},
        {"Ours", "Quorva", 7, 0, ScreenRect{0, 0, 500, 500}},
        {std::nullopt, "Editor", 50, std::nullopt, ScreenRect{0, 0, 500, 500}},
        {"Notes", "Editor", 50, 0, ScreenRect{0, 0, 500, 250}},
        {"Behind", "Other", 60, 0, ScreenRect{0, 0, 1000, 500}},
    };
    const auto info = windowListElement(100, 100, kDisplay, windows, 7);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->windowTitle, "Notes");
    EXPECT_EQ(info->appName, "Editor");
    EXPECT_EQ(info->windowFrame, (NormalizedRect{0, 0, 0.5, 0.5}));
    EXPECT_EQ(windowListElement(700, 400, kDisplay, windows, 7)->windowTitle, "Behind");
    EXPECT_FALSE(windowListElement(1700, 400, kDisplay, windows, 7));
}

} // namespace
} // namespace quorva
