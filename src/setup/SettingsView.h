#pragma once

// The settings screen inside the library window: a sidebar with the three
// pages (Cloud Storage, Privacy, About), the rows for the shortcut sheet,
// the setup window and the issue report, and the selected page beside it.

#include "setup/MakerService.h"
#include "setup/SettingsModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QListWidget;
class QStackedWidget;

namespace quorva {

class SettingsView : public QWidget {
    Q_OBJECT
public:
    struct Model {
        std::function<bool()> hasConnection;
        std::function<bool()> hidesSignIn;
        std::function<void(bool)> setHidesSignIn;
        std::function<CloudCardContent(IntegrationProvider)> card;
        std::function<void(IntegrationProvider)> connect;
        std::function<void(IntegrationProvider)> cancel;
        std::function<void(IntegrationProvider)> disconnect;
        std::function<void(IntegrationProvider)> openFolder;
        std::function<std::string()> versionText;
        // Why "Check for updates" can't act now; none when it can.
        std::function<std::optional<std::string>()> updatesUnavailableReason;
        std::function<void()> checkForUpdates;
        // Opens an https or mailto address in the user's browser or mail program.
        std::function<void(const std::string&)> openAddress;
        std::function<void()> showShortcuts;
        std::function<void()> showSetup;
        std::function<void()> reportIssue;
        // Back to the library (the Back row, Escape).
        std::function<void()> close;
        MakerLinks links;
    };

    explicit SettingsView(Model model, QWidget* parent = nullptr);

    SettingsPage page() const { return page_; }
    void setPage(SettingsPage page);
    // Rebuilds the rows' status texts and the shown page.
    void refresh();
    // The sidebar row's status text as shown (for tests and accessibility).
    QString rowText(SettingsPage page) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeCloudPage();
    QWidget* makePrivacyPage();
    QWidget* makeAboutPage();
    void refreshCloud();
    void contactSupport();

    Model model_;
    SettingsPage page_ = SettingsPage::cloudSync;
    QListWidget* list_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* navigationTitle_ = nullptr;
    QWidget* cloudCards_ = nullptr;
    std::vector<CloudCardContent> shownCards_;
    QLabel* updatesNote_ = nullptr;
    QCheckBox* privacySwitch_ = nullptr;
    QPushButton* updatesButton_ = nullptr;
};

} // namespace quorva
