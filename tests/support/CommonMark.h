#pragma once

// Markdown as a standard renderer shows it: the CommonMark reference
// renderer (libcmark), raw HTML let through, so that whatever the text lets
// in shows in the result. Header only: the test programs that use it link
// libcmark themselves.

#include <cmark.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace quorva::test {

inline std::string commonMarkHtml(const std::string& markdown)
{
    char* html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_UNSAFE);
    std::string out = html ? html : "";
    std::free(html);
    return out;
}

// Each element in the HTML, by name, with how often it occurs.
inline std::map<std::string, int> htmlElements(const std::string& html)
{
    std::map<std::string, int> counts;
    static const std::regex tag("<([A-Za-z][A-Za-z0-9]*)");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it)
        ++counts[(*it)[1].str()];
    static const std::regex comment("<!--");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), comment); it != std::sregex_iterator(); ++it)
        ++counts["!--"];
    return counts;
}

// The text a reader sees in the HTML: the elements gone, the references
// decoded, every run of white space one space.
inline std::string visibleText(const std::string& html)
{
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), " ");
    const std::vector<std::pair<std::string, std::string>> entities{
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities)
            if (text.compare(i, entity.size(), entity) == 0) {
                decoded += character;
                i += entity.size();
                replaced = true;
                break;
            }
        if (!replaced)
            decoded += text[i++];
    }
    return std::regex_replace(std::regex_replace(decoded, std::regex("\\s+"), " "), std::regex("^ | $"), "");
}

// `text` with every run of white space one space, trimmed: how a reader sees it.
inline std::string asRead(const std::string& text)
{
    std::string kept;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t' && c != '\r') || u == 0x7F)
            continue;
        kept += c;
    }
    return std::regex_replace(std::regex_replace(kept, std::regex("\\s+"), " "), std::regex("^ | $"), "");
}

// Texts that try every way Markdown has to turn text into something else.
inline const std::vector<std::string>& hostileTexts()
{
    static const std::vector<std::string> texts{
        "<script>alert(1)</script>",
        "[click](javascript:alert(1))",
        "# Not a heading",
        "   ## Not one either",
        "Line one\n# Line two",
        "```\nEverything after an unclosed fence",
        "~~~ tilde fence",
        "<img src=x onerror=alert(1)>",
        "<https://evil.example/>",
        "*emphasis*, _underscore_, **strong** and ~~struck~~",
        "> a quote",
        "- a list item",
        "+ another",
        "* a third",
        "1. ordered",
        "2) ordered too",
        "A paragraph\n---",
        "Another\n===",
        "| a | b |\n| --- | --- |",
        "    four spaces of code",
        "&amp; &lt;b&gt; &#x3C;i&#62; &copy;",
        "![picture](https://evil.example/p.png)",
        "[ref]\n\n[ref]: https://evil.example/",
        "`code` and ``more``",
        "a literal \\* backslash and C:\\Users\\",
        "<!-- a comment -->",
        "Ends with a backslash\\",
        "Heading with a closing sequence ##",
        "<div>\nblock HTML\n</div>",
        "Tabs\tand\fcontrols\x01\x7f",
    };
    return texts;
}

} // namespace quorva::test
