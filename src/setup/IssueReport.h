#pragma once

// The issue report's form: what it checks before sending and the body it
// sends. The dialog (ReportIssueDialog) draws it.

#include <optional>
#include <string>

namespace quorva {

struct IssueReport {
    std::string name;
    std::string email;
    std::string description;
    std::optional<std::string> appVersion;
    // The running system's version text, under the service's field name "macosVersion".
    std::optional<std::string> macosVersion;

    // One compact JSON object: name, email, description, then the versions
    // only when present (never null).
    std::string encode() const;
};

struct IssueReportForm {
    static constexpr std::size_t kDetailsLimit = 1000;
    static constexpr std::size_t kMinimumDetails = 10;

    std::string name;
    std::string email;
    std::string details;
    bool includeVersions = true;
    bool isSending = false;

    // The trimmed address matches ^[^\s@]+@[^\s@]+\.[A-Za-z]{2,}$.
    bool isValidEmail() const;
    bool canSend() const;
    // Keeps the first 1000 user-perceived characters; answers whether it cut.
    bool limitDetails();
    // The report of the trimmed fields; the versions when included.
    IssueReport report(const std::string& appVersion, const std::string& systemVersion) const;
    // "Send report (Ctrl+Return)" or what is still missing.
    std::string sendTooltip() const;
};

bool isValidEmailAddress(const std::string& text);

} // namespace quorva
