#pragma once

// What one provider's card in the integrations list shows, worked out from
// the provider, its connection and its folder (no widgets here).

#include "publish/IntegrationTypes.h"

#include <optional>
#include <string>

namespace quorva {

struct IntegrationCard {
    enum class Look { muted, connected, authorizing, plain };
    enum class Pill { comingSoon, connected, waiting, failed, notConnected, unavailable };
    enum class Action { none, setUp, cancel, tryAgain, manage };
    struct FolderNote {
        std::string heading;
        std::string text = "Quorva saves your guides in this folder.";
        std::optional<std::string> webURL; // only https addresses are offered
        bool organisation = false;
    };

    IntegrationProvider provider = IntegrationProvider::googleDrive;
    std::string title;
    bool dimmed = false;
    Look look = Look::plain;
    Pill pill = Pill::notConnected;
    std::string status;
    Action action = Action::none;
    std::string actionLabel;
    std::string accessibleName;
    std::optional<std::string> account;    // shown in the Manage menu
    std::optional<std::string> message;    // under the header (failure, or why sign-in is unavailable)
    std::optional<FolderNote> folder;

    static IntegrationCard make(IntegrationProvider provider, const IntegrationConnection& connection,
                                const std::optional<StorageFolder>& folder,
                                const std::optional<std::string>& unavailableReason);
};

} // namespace quorva
