#pragma once

// The issue report's form: what it checks before sending and the body it
// sends. The dialog (ReportIssueDialog) draws it.

#include <cstddef>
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

// The longest address accepted (the limit of a mail path), and the longest
// text looked at before trimming; the dialog's field takes no more.
inline constexpr std::size_t kEmailLengthLimit = 254;
inline constexpr std::size_t kEmailInputLimit = 1024;

// The trimmed text matches ^[^\s@]+@[^\s@]+\.[A-Za-z]{2,}$ and is at most
// kEmailLengthLimit bytes long; checked in one pass, whatever the input.
bool isValidEmailAddress(const std::string& text);

// A plain address to hand to the mail application: a valid address with
// nothing around it and only letters, digits and ". _ + -" besides the "@",
// so nothing (a "?attach=", another recipient) can ride along in a "mailto:".
bool isPlainEmailAddress(const std::string& text);

} // namespace quorva
