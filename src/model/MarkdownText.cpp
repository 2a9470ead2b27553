#include "model/MarkdownText.h"

#include <vector>

namespace quorva::markdown {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Line breaks as "\n" only.
std::string unifiedLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string trimmedMarkdown(std::string_view text)
{
    std::size_t from = 0, to = text.size();
    while (from < to && (isSpace(text[from]) || text[from] == '\n'))
        ++from;
    while (to > from && (isSpace(text[to - 1]) || text[to - 1] == '\n'))
        --to;
    return std::string(text.substr(from, to - from));
}

// The characters of one line, escaped; line breaks are spaces here.
std::string escapedLine(std::string_view line, bool inHeading)
{
    std::string out;
    out.reserve(line.size() + line.size() / 8);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += ' ';
            continue;
        }
        if (c == '\0') {
            out += "\xEF\xBF\xBD"; // what CommonMark makes of it anyway
            continue;
        }
        if (u < 0x20 && c != '\t') // other control characters show as nothing
            continue;
        if (u == 0x7F)
            continue;
        switch (c) {
        case '\\':
        case '`':
        case '*':
        case '_':
        case '[':
        case ']':
        case '<':
        case '~':
        case '|':
            out += '\\';
            break;
        case '#':
            if (inHeading) // a closing sequence would be dropped from the heading
                out += '\\';
            break;
        case '&':
            // "&amp;", "&#38;" would show as the character they name.
            if (i + 1 < line.size() && (isAsciiAlnum(line[i + 1]) || line[i + 1] == '#'))
                out += '\\';
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

// A line of a paragraph that starts no block: leading white space goes (four
// spaces would make code; three still allow a heading), and a first
// character that would open a block is escaped.
std::string paragraphLine(std::string_view line)
{
    std::size_t from = 0;
    while (from < line.size() && isSpace(line[from]))
        ++from;
    std::size_t to = line.size();
    while (to > from && isSpace(line[to - 1]))
        --to;
    std::string text = escapedLine(line.substr(from, to - from), false);
    if (text.empty())
        return text;
    switch (text.front()) {
    case '#': // a heading
    case '>': // a quote
    case '-': // a list item, a thematic break or a setext underline
    case '+': // a list item
    case '=': // a setext underline
    case ':': // a table's delimiter row
        text.insert(0, 1, '\\');
        return text;
    default:
        break;
    }
    // "1." or "1)": an ordered list item.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')'))
        text.insert(digits, 1, '\\');
    return text;
}

} // namespace

std::string inlineText(std::string_view text, bool inHeading)
{
    return trimmedMarkdown(escapedLine(trimmedMarkdown(unifiedLineBreaks(text)), inHeading));
}

std::string blockText(std::string_view text)
{
    const std::string unified = unifiedLineBreaks(text);
    // Paragraphs, each a list of lines.
    std::vector<std::vector<std::string>> paragraphs(1);
    std::size_t start = 0;
    while (start <= unified.size()) {
        std::size_t end = unified.find('\n', start);
        if (end == std::string::npos)
            end = unified.size();
        std::string line = paragraphLine(std::string_view(unified).substr(start, end - start));
        if (line.empty()) {
            if (!paragraphs.back().empty())
                paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(std::move(line));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& lines : paragraphs) {
        if (lines.empty())
            continue;
        if (!out.empty())
            out += "\n\n";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A backslash at the end of a line is a hard line break.
            out += lines[i];
            if (i + 1 < lines.size())
                out += "\\\n";
        }
    }
    return out;
}

} // namespace quorva::markdown
