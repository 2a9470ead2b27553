#include "setup/IssueReport.h"

#include "model/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorva {
using text::graphemeCount;
using text::prefixGraphemes;
using text::trimmed;

std::string IssueReport::encode() const
{
    nlohmann::ordered_json body;
    body["name"] = name;
    body["email"] = email;
    body["description"] = description;
    if (appVersion)
        body["appVersion"] = *appVersion;
    if (macosVersion)
        body["macosVersion"] = *macosVersion;
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One pass over the text, no backtracking: a pasted page of text is
// answered at once instead of exhausting the stack. Same rule as the pattern
// ^[^\s@]+@[^\s@]+\.[A-Za-z]{2,}$ on the trimmed text, within a length bound.
bool isValidEmailAddress(const std::string& text)
{
    if (text.size() > kEmailInputLimit)
        return false;
    const std::string address = trimmed(text);
    if (address.size() > kEmailLengthLimit)
        return false;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (isSpace(address[i]))
            return false;
        if (address[i] == '@') {
            if (at != std::string::npos)
                return false; // a second "@"
            at = i;
        }
    }
    if (at == std::string::npos || at == 0)
        return false;
    const std::size_t dot = address.rfind('.');
    // One or more characters between the "@" and the last full stop, then two or more letters.
    if (dot == std::string::npos || dot < at + 2 || address.size() - dot - 1 < 2)
        return false;
    return std::all_of(address.begin() + std::ptrdiff_t(dot) + 1, address.end(), isLetter);
}

bool isPlainEmailAddress(const std::string& text)
{
    if (!isValidEmailAddress(text))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '+' || c == '-' || c == '@';
    });
}

bool IssueReportForm::isValidEmail() const
{
    return isValidEmailAddress(email);
}

bool IssueReportForm::canSend() const
{
    return !trimmed(name).empty() && isValidEmail() && graphemeCount(trimmed(details)) >= kMinimumDetails &&
           !isSending;
}

bool IssueReportForm::limitDetails()
{
    if (graphemeCount(details) <= kDetailsLimit)
        return false;
    details = prefixGraphemes(details, kDetailsLimit);
    return true;
}

IssueReport IssueReportForm::report(const std::string& appVersion, const std::string& systemVersion) const
{
    IssueReport r{trimmed(name), trimmed(email), trimmed(details), std::nullopt, std::nullopt};
    if (includeVersions) {
        r.appVersion = appVersion;
        r.macosVersion = systemVersion;
    }
    return r;
}

std::string IssueReportForm::sendTooltip() const
{
    return canSend() ? "Send report (Ctrl+Return)" : "Add your name, a valid email and a short description";
}

} // namespace quorva
