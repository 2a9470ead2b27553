#pragma once

// The user's texts (guide titles, step titles and details) in Markdown, so
// that a CommonMark renderer shows exactly the text the user sees: no
// element, link, heading, list, quote, code or table the user did not write.

#include <string>
#include <string_view>

namespace quorva::markdown {

// One line of text, as it goes after "# " or "## 1. " of a heading, or inside
// a paragraph's line: every character that could start inline markup
// (\ ` * _ [ ] < ~ | and & before an entity's name; in a heading every #)
// is escaped with a backslash, line breaks become spaces, the other control
// characters are dropped, surrounding white space is trimmed.
std::string inlineText(std::string_view text, bool inHeading = false);

// A block of text (a step's detail): its paragraphs (split by blank lines)
// and line breaks are kept (a line break as a hard break), and no line
// starts a block of its own (a heading, a list item, a quote, a fence, a
// table, indented code, a setext underline, HTML). Empty when the text holds
// nothing but white space.
std::string blockText(std::string_view text);

} // namespace quorva::markdown
