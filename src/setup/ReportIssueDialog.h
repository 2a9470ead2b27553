#pragma once

// The issue report: name, e-mail and what happened, optionally the version
// details, sent to the maker's service as a signed request. A build without
// the service's address and signing key says that reports can't be sent
// from it and offers the support address instead.

#include "setup/IssueReport.h"
#include "setup/MakerService.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace quorva {

class ReportIssueDialog : public QDialog {
public:
    struct Model {
        MakerServiceSettings service;
        MakerLinks links;
        std::string appVersion;
        std::string systemVersion;
        // Wall-clock seconds since 1970.
        std::function<double()> now;
        // The saved account's display name and e-mail, when there is one.
        std::function<std::optional<std::pair<std::string, std::string>>()> savedAccount;
        std::function<void(const std::string&)> openAddress;
    };

    explicit ReportIssueDialog(Model model, QWidget* parent = nullptr);

    const IssueReportForm& form() const { return form_; }
    bool isSent() const { return sent_; }
    void send();

private:
    void refresh();
    void finished(const std::variant<std::string, QuorvaAPIError>& answer);

    Model model_;
    IssueReportForm form_;
    bool sent_ = false;
    std::optional<std::string> errorText_;
    QStackedWidget* stack_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QLabel* counter_ = nullptr;
    QCheckBox* versions_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* unavailable_ = nullptr;
    QPushButton* submit_ = nullptr;
    QLabel* thanks_ = nullptr;
};

} // namespace quorva
