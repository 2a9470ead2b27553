#pragma once

// The settings screen's pages and what their rows and cards say, without
// widgets.

#include <optional>
#include <string>
#include <vector>

namespace quorva {

class IntegrationStore;
class UserDefaults;
enum class IntegrationProvider;

enum class SettingsPage { cloudSync, privacy, about };
inline constexpr SettingsPage kAllSettingsPages[] = {SettingsPage::cloudSync, SettingsPage::privacy,
                                                     SettingsPage::about};

std::string settingsPageRawValue(SettingsPage page);
std::optional<SettingsPage> settingsPageFromRawValue(const std::string& raw);
std::string settingsPageTitle(SettingsPage page);

// "On"/"Off" for Cloud Storage and Privacy; none for About.
std::optional<std::string> settingsPageStatus(SettingsPage page, bool hasConnection, bool hidesSignIn);

// "1.4" or "1.4 (212)" when the build differs from the version; "1.0" without a version.
std::string settingsVersionText(const std::optional<std::string>& version, const std::optional<std::string>& build);

// The providers in the page's order: Google Drive, iCloud Drive, OneDrive, Box.
std::vector<IntegrationProvider> cloudPageOrder();

// What one cloud card shows.
struct CloudCardContent {
    std::string name;
    std::string subtitle;
    bool showsProblem = false;
    // "Coming soon", "Connected" or none.
    std::optional<std::string> pill;
    // The first button ("Connect", "Try again", "Connecting…"), and whether it can be pressed.
    std::string primary;
    bool primaryEnabled = false;
    bool showsCancel = false;
    bool showsOpenFolder = false;
    bool showsDisconnect = false;
    double opacity = 1;
    friend bool operator==(const CloudCardContent&, const CloudCardContent&) = default;
};

// Reads the provider's connection, folder and issue from the store.
// `signInUnavailable`: why this build can't sign in (no OAuth client), or
// none; while it holds, Connect can't be pressed and the card says why.
CloudCardContent cloudCardContent(IntegrationProvider provider, const IntegrationStore& store,
                                  const std::optional<std::string>& signInUnavailable);

// Why "Check for updates" can't act now, or none when it can: no updater in
// this build, or a downloaded update that waits while the application is busy.
std::optional<std::string> updatesUnavailableReason(bool hasUpdater, bool updaterRunning, bool updateWaiting,
                                                    bool appIdle);

// Only https addresses are opened for a storage folder.
bool isOpenableFolderAddress(const std::string& url);

} // namespace quorva
