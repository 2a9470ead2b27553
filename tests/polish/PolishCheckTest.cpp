#include "Printers.h"
#include "polish/PolishCheck.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using PolishCheck::Accept;
using PolishCheck::Outcome;
using PolishCheck::Reject;
using PolishCheck::TitleOnly;

PolishCheck::Input clickSave()
{
    PolishCheck::Input in;
    in.facts.action = "click";
    in.facts.target = "Save";
    in.facts.app = "TextEdit";
    in.draftTitle = "Click \u201CSave\u201D";
    return in;
}

PolishCheck::Input typing(std::string typed, bool enter = false)
{
    PolishCheck::Input in;
    in.facts.action = "type";
    in.facts.target = "Message";
    in.facts.typed = std::move(typed);
    in.facts.pressedEnter = enter;
    in.draftTitle = "Type \u201C" + *in.facts.typed + "\u201D";
    return in;
}

struct Case {
    const char* name;
    PolishCheck::Input input;
    std::string title;
    std::string description;
    Outcome expected;
};

std::string words(int count)
{
    std::string s = "Click";
    for (int i = 1; i < count; ++i)
        s += " save";
    return s;
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    c.push_back({"accepted and tidied", clickSave(), "click Save.", "click the Save button in the toolbar now",
                 Accept{"Click Save", "Click the Save button in the toolbar now."}});
    c.push_back({"quoted title loses its quotes", clickSave(), "\"Click Save\"", "Click the Save button in the toolbar now.",
                 Accept{"Click Save", "Click the Save button in the toolbar now."}});
    c.push_back({"empty title", clickSave(), "   ", "x", Reject{"empty title"}});
    c.push_back({"title of full stops", clickSave(), "...", "x", Reject{"empty title"}});
    c.push_back({"generic title", clickSave(), "Click here", "x", Reject{"generic title"}});
    c.push_back({"title equal to the app", clickSave(), "TextEdit", "x", Reject{"generic title"}});
    c.push_back({"no action first", clickSave(), "Haga clic en Guardar", "x", Reject{"title doesn't start with an action"}});
    c.push_back({"app name as the action (title)", clickSave(), "Open TextEdit", "x", Reject{"app name as the action"}});
    c.push_back({"title too long", clickSave(), words(10), "x", Reject{"title too long"}});
    c.push_back({"nine words pass", clickSave(), words(9), "x", Accept{words(9), "X."}});
    c.push_back({"72 characters pass", clickSave(), "Click Save " + std::string(61, 'a'), "x",
                 Accept{"Click Save " + std::string(61, 'a'), "X."}});
    c.push_back({"73 characters are too long", clickSave(), "Click Save " + std::string(62, 'a'), "x",
                 Reject{"title too long"}});
    {
        auto in = typing("Hello world");
        c.push_back({"typed text missing", in, "Type a greeting", "Type a greeting into the message.", Reject{"typed text missing"}});
        c.push_back({"typed text changed", in, "Type \u201Chello world\u201D", "Type hello world into the field.",
                     Reject{"typed text changed"}});
        c.push_back({"typing verb missing", in, "Use \u201CHello world\u201D", "Put Hello world in the box.",
                     Reject{"typing verb missing"}});
        c.push_back({"typed text kept", in, "Type \u201CHello world\u201D", "Type it in the message field.",
                     Accept{"Type \u201CHello world\u201D", "Type it in the message field."}});
    }
    {
        // Only the first 40 characters of the typed text are needed.
        auto in = typing(std::string(40, 'a') + std::string(20, 'b'));
        c.push_back({"long typed text", in, "Type the code", "Type " + std::string(40, 'a') + " in the field.",
                     Accept{"Type the code", "Type " + std::string(40, 'a') + " in the field."}});
    }
    {
        // A typed trailing space does not count against the model's text.
        auto in = typing("hello ");
        in.facts.target.reset();
        c.push_back({"typed text trimmed before and after its cut", in, "Type \u201Chello\u201D", "Type it and search.",
                     Accept{"Type \u201Chello\u201D", "Type it and search."}});
    }
    {
        PolishCheck::Input in;
        in.facts.action = "shortcut";
        in.facts.keys = "\u2318S";
        in.draftTitle = "Press \u2318S";
        c.push_back({"keys missing", in, "Save the document", "Save the current document to disk.", Reject{"keys missing"}});
        c.push_back({"keys said with press", in, "Press the save keys", "Save the current document on disk.",
                     Accept{"Press the save keys", "Save the current document on disk."}});
    }
    {
        auto in = clickSave();
        in.facts.target = "Export";
        in.draftTitle = "Click \u201CExport\u201D";
        c.push_back({"target missing", in, "Click Save", "x", Reject{"target missing"}});
        c.push_back({"unsupported purpose cut", in, "Open Export options", "click export to download your invoices",
                     Accept{"Open Export options", "Click export."}});
    }
    {
        auto in = typing("   ");
        in.facts.target = "Search";
        c.push_back({"blank typed text still skips the target test", in, "Type nothing", "Leave the box empty.",
                     Accept{"Type nothing", "Leave the box empty."}});
    }
    c.push_back({"new name in title", clickSave(), "Click Save in DataGrid", "x", Reject{"new name in title: DataGrid"}});
    {
        auto in = clickSave();
        in.otherTargets = {"monthly report", "Save"};
        c.push_back({"title names another step's target", in, "Click Save on monthly report", "x",
                     Reject{"title names another step's target: monthly report"}});
        c.push_back({"description names another step's target", in, "Click Save",
                     "Click Save beside monthly report.",
                     TitleOnly{"Click Save", "description names another step's target: monthly report"}});
    }
    c.push_back({"empty description", clickSave(), "Click Save", "  ", TitleOnly{"Click Save", "empty description"}});
    c.push_back({"description too long", clickSave(), "Click Save", words(31),
                 TitleOnly{"Click Save", "description too long"}});
    c.push_back({"220 characters pass", clickSave(), "Click Save", "Press " + std::string(213, 'b') + ".",
                 Accept{"Click Save", "Press " + std::string(213, 'b') + "."}});
    c.push_back({"221 characters are too long", clickSave(), "Click Save", "Press " + std::string(214, 'b') + ".",
                 TitleOnly{"Click Save", "description too long"}});
    c.push_back({"description repeats the title", clickSave(), "Click Save", "Click Save.",
                 TitleOnly{"Click Save", "description repeats the title"}});
    {
        auto in = typing("hello", true);
        c.push_back({"Enter not mentioned", in, "Type \u201Chello\u201D", "Type hello in the search box now.",
                     TitleOnly{"Type \u201Chello\u201D", "Enter not mentioned"}});
        c.push_back({"Enter mentioned", in, "Type \u201Chello\u201D", "Type hello and press Return.",
                     Accept{"Type \u201Chello\u201D", "Type hello and press Return."}});
    }
    c.push_back({"app name as the action (description)", clickSave(), "Click Save", "Open TextEdit and click Save there.",
                 TitleOnly{"Click Save", "app name as the action"}});
    c.push_back({"generic description", clickSave(), "Click Save", "Click here.", TitleOnly{"Click Save", "generic description"}});
    c.push_back({"new name in description", clickSave(), "Click Save", "Click the Save button in DataGrid.",
                 TitleOnly{"Click Save", "new name in description: DataGrid"}});
    {
        auto in = clickSave();
        in.facts.target = "Bold";
        in.facts.chosenFrom = "Format";
        in.draftTitle = "Click \u201CBold\u201D";
        c.push_back({"inside the chosen menu", in, "Click Bold", "Click Bold in Format now.",
                     TitleOnly{"Click Bold", "says the item is inside \u201CFormat\u201D instead of chosen from its menu"}});
        c.push_back({"chosen from the menu", in, "Click Bold", "Choose Bold from the Format menu.",
                     Accept{"Click Bold", "Choose Bold from the Format menu."}});
    }
    c.push_back({"non-ASCII title skips the verb test", clickSave(), "\u00D6ffnen Save", "x",
                 Accept{"\u00D6ffnen Save", "X."}});
    c.push_back({"a title failure comes before an empty description", clickSave(), "Click here", "",
                 Reject{"generic title"}});
    return c;
}

TEST(PolishCheck, EveryCheckInOrderWithItsReason)
{
    for (const auto& c : cases())
        EXPECT_EQ(PolishCheck::describe(PolishCheck::check(c.title, c.description, c.input)), PolishCheck::describe(c.expected)) << c.name;
}

TEST(PolishCheck, RanksAndKnownText)
{
    EXPECT_EQ(PolishCheck::rank(Accept{}), 2);
    EXPECT_EQ(PolishCheck::rank(TitleOnly{}), 1);
    EXPECT_EQ(PolishCheck::rank(Reject{}), 0);
    auto in = clickSave();
    in.narration = "save it";
    EXPECT_EQ(knownText(in), "Click \u201CSave\u201D save it  Save TextEdit");
    EXPECT_TRUE(hasNonASCII("caf\u00E9"));
    EXPECT_FALSE(hasNonASCII("cafe"));
}

} // namespace
} // namespace quorva
