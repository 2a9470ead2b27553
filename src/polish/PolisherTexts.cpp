#include "polish/StepPolisher.h"

#include <nlohmann/json.hpp>

namespace quorva {

namespace {

// The web addresses the examples use.
constexpr const char* kMailAddress = "gmail.com";
constexpr const char* kMailHost = "mail.google.com";
constexpr const char* kCodeHost = "github.com";

using TextsJson = nlohmann::ordered_json;

struct ReplyStep {
    int id;
    std::string title;
    std::string description;
};

std::string replyJson(const std::optional<std::string>& guideTitle, const std::vector<ReplyStep>& steps)
{
    TextsJson root = TextsJson::object();
    if (guideTitle)
        root["guideTitle"] = *guideTitle;
    TextsJson list = TextsJson::array();
    for (const auto& s : steps) {
        TextsJson o = TextsJson::object();
        o["id"] = s.id;
        o["title"] = s.title;
        o["description"] = s.description;
        list.push_back(std::move(o));
    }
    root["steps"] = std::move(list);
    return root.dump();
}

StepPolisher::InputStep step(std::int64_t id, std::string action, std::optional<std::string> target,
                             std::optional<std::string> role, std::string draftTitle, std::string narration)
{
    StepPolisher::InputStep s;
    s.id = id;
    s.action = std::move(action);
    s.target = std::move(target);
    s.targetRole = std::move(role);
    s.draftTitle = std::move(draftTitle);
    s.narration = std::move(narration);
    return s;
}

std::vector<std::pair<StepPolisher::ChunkInput, std::string>> makeExampleSources()
{
    using StepPolisher::ChunkInput;
    std::vector<std::pair<ChunkInput, std::string>> out;
    const std::string mail = kMailAddress;

    // A mail deleted from the trash, with a self-correction in the narration.
    {
        ChunkInput in;
        in.app = "Google Chrome";
        in.goalHint = "let's delete that hdfc mail from trash";
        in.writeGuideTitle = true;
        in.after = {"Type \u201Chdfc\u201D in the \u201CSearch mail\u201D field"};
        in.steps.push_back(step(1, "click", "New tab", "button", "Click \u201CNew tab\u201D",
                                "okay so let's open a new tab first"));
        auto s2 = step(2, "type", "Address and search bar", "text field",
                       "Type \u201C" + mail + "\u201D in the \u201CAddress and search bar\u201D field and press Enter", "");
        s2.typedText = mail;
        s2.pressedEnter = true;
        s2.pageAfter = "Inbox (53) - Gmail";
        in.steps.push_back(s2);
        auto s3 = step(3, "click", "Trash", "link", "Click \u201CTrash\u201D", "click settings... no wait, trash");
        s3.area = "sidebar";
        s3.website = kMailHost;
        s3.pageBefore = "Inbox (53) - Gmail";
        s3.pageAfter = "Trash - Gmail";
        in.steps.push_back(s3);
        out.emplace_back(in, replyJson("How to Delete an Email from Gmail Trash",
                                       {{1, "Open a new tab", "Click New tab at the top of the window."},
                                        {2, "Open Gmail",
                                         "Type \"" + mail + "\" in the address bar and press Enter to open Gmail."},
                                        {3, "Open Trash", "Select Trash in the Gmail sidebar to see the emails in Trash."}}));
    }
    // A pull request opened on a code-hosting site.
    {
        ChunkInput in;
        in.app = "Google Chrome";
        in.writeGuideTitle = true;
        auto s1 = step(1, "click", "Pull requests", "tab", "Click \u201CPull requests\u201D", "");
        s1.area = "navigation";
        s1.website = kCodeHost;
        s1.pageBefore = "orlenwick/mac-quorva";
        s1.pageAfter = "Pull requests \u00B7 orlenwick/mac-quorva";
        auto s2 = step(2, "click", "New pull request", "button", "Click \u201CNew pull request\u201D", "");
        s2.website = kCodeHost;
        s2.pageAfter = "Comparing changes \u00B7 orlenwick/mac-quorva";
        auto s3 = step(3, "type", "Title", "text field", "Type \u201CAdd AI step text\u201D in the \u201CTitle\u201D field", "");
        s3.typedText = "Add AI step text";
        s3.website = kCodeHost;
        auto s4 = step(4, "shortcut", std::nullopt, std::nullopt, "Press Ctrl + Enter", "");
        s4.keys = "Ctrl + Enter";
        s4.website = kCodeHost;
        s4.pageAfter = "Add AI step text \u00B7 Pull Request #2";
        in.steps = {s1, s2, s3, s4};
        out.emplace_back(in, replyJson("How to Create a Pull Request on GitHub",
                                       {{1, "Open Pull requests", "Select the Pull requests tab in the GitHub navigation."},
                                        {2, "Start a new pull request", "Click New pull request to compare your changes."},
                                        {3, "Name the pull request", "Type \"Add AI step text\" in the Title field."},
                                        {4, "Submit the pull request", "Press Ctrl + Enter to submit the pull request."}}));
    }
    // A circled area and a neighbouring step, without a guide title.
    {
        ChunkInput in;
        in.app = "Google Chrome";
        in.writeGuideTitle = false;
        in.before = {"Click \u201CActions\u201D"};
        auto s3 = step(3, "point out", std::nullopt, std::nullopt, "Look here", "");
        s3.area = "toolbar";
        s3.hintText = "Commit changes";
        s3.website = kCodeHost;
        auto s4 = step(4, "click", "Commit changes", "button", "Click \u201CCommit changes\u201D", "and now let's commit it");
        s4.area = "toolbar";
        s4.website = kCodeHost;
        in.steps = {s3, s4};
        out.emplace_back(in, replyJson(std::nullopt,
                                       {{3, "Find Commit changes", "Find the Commit changes button in the toolbar."},
                                        {4, "Commit the changes", "Click Commit changes in the toolbar to commit your edits."}}));
    }
    return out;
}

} // namespace

namespace StepPolisher {

const std::string& instructions()
{
    static const std::string text = R"text(You write the text of step-by-step guides recorded on a computer. The steps are already detected. For each step you get facts about what the user did and what they said. Decide only how to explain it.

Reply with JSON only:
{"guideTitle": "...", "steps": [{"id": 1, "title": "...", "description": "..."}]}

Rules:
1. Return every input id once, in the same order. Never add, merge, split or skip steps.
2. title: 2-7 words, starts with a verb, names the real target (Open Trash, Search for "hdfc"). Never: Click here, Look here, Continue, Click in <app>.
3. description: one sentence, 8-20 words, says what to do. Don't repeat the title.
4. narration is the user's intent. Rewrite it as an instruction without filler. If they correct themselves, use their final choice.
5. Keep typed text, names, labels and numbers exactly. Put typed text in double quotes.
6. Use only names from the input. Name the site only if website or a page title shows it. Add a reason ("to ...") only if narration or pageAfter supports it. Never move a name from before or after onto a step.
7. Only when writeGuideTitle is true, write guideTitle: "How to ..." in Title Case, the goal of the whole guide. Prefer goalHint.
8. before and after are the neighbouring steps, context only. hintText is text seen inside a circled area.
9. chosenFrom: the item was picked from a menu or list that the previous step opened. Say so ("Choose “quorva-mvp” from the branch menu"), never that the item is inside that menu's name.)text";
    return text;
}

const std::vector<std::pair<ChunkInput, std::string>>& exampleSources()
{
    static const auto sources = makeExampleSources();
    return sources;
}

const std::vector<ExamplePair>& examplePairs()
{
    static const std::vector<ExamplePair> pairs = [] {
        std::vector<ExamplePair> out;
        for (const auto& [input, reply] : exampleSources())
            out.push_back({"Rewrite these steps:\n" + chunkInputJson(input), reply});
        return out;
    }();
    return pairs;
}

} // namespace StepPolisher

const std::string& titleSystemPrompt()
{
    static const std::string text = R"text(You name how-to guides that were recorded on a computer. Given the steps and what the user said, write a title for the goal of the whole guide: "How to ..." in Title Case, at most 10 words. Name what the user ends up doing or finding — the last names used and the last page show it — not the first search or the app. Words in quotes are names on screen (tabs, buttons, pages, branches): keep them as names, never as ordinary words — a tab named “Insights” means the Insights page, not "get insights". Use only names that appear in the input.
Example: steps "Open Files", "Click “New Folder”", "Type “Invoices”" → "How to Create an Invoices Folder in Files".
Reply with JSON only: {"guideTitle": "..."})text";
    return text;
}

} // namespace quorva
