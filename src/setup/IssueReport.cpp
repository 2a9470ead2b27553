#include "setup/IssueReport.h"

#include "model/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <regex>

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

bool isValidEmailAddress(const std::string& text)
{
    static const std::regex pattern(R"(^[^\s@]+@[^\s@]+\.[A-Za-z]{2,}$)");
    return std::regex_match(trimmed(text), pattern);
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
