#include "publish/IntegrationCard.h"

#include "publish/ShareGuidePDF.h"

namespace quorva {

IntegrationCard IntegrationCard::make(IntegrationProvider provider, const IntegrationConnection& connection,
                                      const std::optional<StorageFolder>& folder,
                                      const std::optional<std::string>& unavailableReason)
{
    IntegrationCard card;
    card.provider = provider;
    card.title = providerDisplayName(provider);
    if (provider != IntegrationProvider::googleDrive) {
        card.dimmed = true;
        card.look = Look::muted;
        card.pill = Pill::comingSoon;
        card.status = "Coming soon";
        return card;
    }
    using K = IntegrationConnection::Kind;
    switch (connection.kind) {
    case K::connected:
        card.look = Look::connected;
        card.pill = Pill::connected;
        card.status = "Connected";
        card.action = Action::manage;
        card.actionLabel = "Manage";
        card.accessibleName = "Manage " + card.title;
        card.account = connection.text;
        if (folder) {
            FolderNote note;
            note.organisation = folder->isOrganizationOwned;
            note.heading = "Guides are saved to “" + folder->name
                           + (note.organisation ? "” in a Shared Drive" : "” in your My Drive");
            if (folder->webURL && isOpenableWebAddress(*folder->webURL))
                note.webURL = folder->webURL;
            card.folder = note;
        }
        break;
    case K::authorizing:
        card.look = Look::authorizing;
        card.pill = Pill::waiting;
        card.status = "Waiting for browser sign-in…";
        card.action = Action::cancel;
        card.actionLabel = "Cancel";
        card.accessibleName = "Cancel " + card.title + " setup";
        break;
    case K::failed:
        card.pill = Pill::failed;
        card.status = "Couldn’t connect";
        card.action = Action::tryAgain;
        card.actionLabel = "Try again";
        card.accessibleName = "Try again";
        card.message = connection.text.value_or("");
        break;
    case K::notConnected:
        card.pill = Pill::notConnected;
        card.status = "Not connected";
        card.action = Action::setUp;
        card.actionLabel = "Set up";
        card.accessibleName = "Set up " + card.title;
        break;
    }
    if (unavailableReason && connection.kind != K::connected) {
        // This build can't sign in to Google: say so instead of offering a button that can only fail.
        card.pill = Pill::unavailable;
        card.status = "Not available";
        card.action = Action::none;
        card.actionLabel.clear();
        card.accessibleName.clear();
        card.message = unavailableReason;
    }
    return card;
}

} // namespace quorva
