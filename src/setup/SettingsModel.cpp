#include "setup/SettingsModel.h"

#include "model/UserDefaults.h"
#include "publish/GuidePublisher.h"

#include <QUrl>

namespace quorva {

std::string settingsPageRawValue(SettingsPage page)
{
    switch (page) {
    case SettingsPage::cloudSync: return "cloudSync";
    case SettingsPage::privacy: return "privacy";
    case SettingsPage::about: return "about";
    }
    return {};
}

std::optional<SettingsPage> settingsPageFromRawValue(const std::string& raw)
{
    for (auto page : kAllSettingsPages)
        if (settingsPageRawValue(page) == raw)
            return page;
    return std::nullopt;
}

std::string settingsPageTitle(SettingsPage page)
{
    switch (page) {
    case SettingsPage::cloudSync: return "Cloud Storage";
    case SettingsPage::privacy: return "Privacy";
    case SettingsPage::about: return "About Quorva";
    }
    return {};
}

std::optional<std::string> settingsPageStatus(SettingsPage page, bool hasConnection, bool hidesSignIn)
{
    switch (page) {
    case SettingsPage::cloudSync: return std::string(hasConnection ? "On" : "Off");
    case SettingsPage::privacy: return std::string(hidesSignIn ? "On" : "Off");
    case SettingsPage::about: return std::nullopt;
    }
    return std::nullopt;
}

std::string settingsVersionText(const std::optional<std::string>& version, const std::optional<std::string>& build)
{
    const std::string text = version && !version->empty() ? *version : "1.0";
    if (build && !build->empty() && *build != text)
        return text + " (" + *build + ")";
    return text;
}

std::vector<IntegrationProvider> cloudPageOrder()
{
    // iCloud Drive (second on the page elsewhere) isn't offered on Linux.
    std::vector<IntegrationProvider> order{IntegrationProvider::googleDrive, IntegrationProvider::iCloudDrive,
                                           IntegrationProvider::oneDrive, IntegrationProvider::box};
    std::erase_if(order, [](IntegrationProvider p) { return !providerIsOfferedHere(p); });
    return order;
}

namespace {

std::string defaultText(IntegrationProvider provider)
{
    switch (provider) {
    case IntegrationProvider::googleDrive: return "Save your guides to a Quorva folder in your Google Drive.";
    case IntegrationProvider::oneDrive: return "Save your guides to OneDrive, for work or home.";
    case IntegrationProvider::box: return "Save your guides to your Box account.";
    case IntegrationProvider::iCloudDrive: return "Save your guides to iCloud Drive, no extra sign-in.";
    }
    return {};
}

} // namespace

CloudCardContent cloudCardContent(IntegrationProvider provider, const IntegrationStore& store,
                                  const std::optional<std::string>& signInUnavailable)
{
    CloudCardContent c;
    c.name = providerDisplayName(provider);
    IntegrationConnection connection;
    if (const auto it = store.connections().find(provider); it != store.connections().end())
        connection = it->second;
    const auto issue = store.storageIssue(provider);
    using Kind = IntegrationConnection::Kind;
    switch (connection.kind) {
    case Kind::failed:
        c.subtitle = connection.text.value_or("");
        c.showsProblem = true;
        break;
    case Kind::authorizing: c.subtitle = "Finish signing in to " + c.name + " in your browser."; break;
    case Kind::connected:
        if (issue) {
            c.subtitle = *issue;
            c.showsProblem = true;
        } else if (connection.text && !connection.text->empty()) {
            c.subtitle = "Connected as " + *connection.text + ".";
        } else {
            c.subtitle = defaultText(provider);
        }
        break;
    case Kind::notConnected: c.subtitle = defaultText(provider); break;
    }
    const bool google = provider == IntegrationProvider::googleDrive;
    c.opacity = google ? 1 : 0.72;
    if (!google) {
        c.pill = "Coming soon";
        c.primary = "Connect";
        return c;
    }
    switch (connection.kind) {
    case Kind::connected:
        c.pill = "Connected";
        if (const auto folder = store.storageFolder(provider))
            c.showsOpenFolder = folder->webURL && isOpenableFolderAddress(*folder->webURL);
        c.showsDisconnect = true;
        return c;
    case Kind::authorizing:
        c.primary = "Connecting…";
        c.showsCancel = true;
        return c;
    case Kind::failed: c.primary = "Try again"; break;
    case Kind::notConnected: c.primary = "Connect"; break;
    }
    c.primaryEnabled = !signInUnavailable;
    if (signInUnavailable && connection.kind == Kind::notConnected) {
        c.subtitle = *signInUnavailable;
        c.showsProblem = true;
    }
    return c;
}

std::optional<std::string> updatesUnavailableReason(bool hasUpdater, bool updaterRunning, bool updateWaiting,
                                                    bool appIdle)
{
    if (!hasUpdater || (!updaterRunning && !updateWaiting))
        return "This build has no update feed: updates come with the package or source it was installed from.";
    if (updateWaiting && !appIdle)
        return "The downloaded update installs once Quorva isn’t recording or making a guide.";
    return std::nullopt;
}

bool isOpenableFolderAddress(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == "https" && !parsed.host().isEmpty();
}

} // namespace quorva
