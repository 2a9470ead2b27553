#include "pins/PinStore.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace quorva {

void PinStore::load()
{
    throw PinStorageError(kPinsUnavailable);
}

std::vector<GuidePin> PinStore::pins(const std::set<Uuid>& sessionIDs) const
{
    std::vector<GuidePin> result;
    if (!isLoaded_)
        return result;
    for (const auto& pin : localPins_)
        if (sessionIDs.count(pin.sessionID))
            result.push_back(pin);
    return result;
}

void PinStore::removePins(const std::set<Uuid>& sessionIDs)
{
    if (!isLoaded_)
        load();
    std::erase_if(localPins_, [&](const GuidePin& pin) { return sessionIDs.count(pin.sessionID) > 0; });
}

bool isPinnableApp(const std::optional<std::string>& bundleID)
{
    if (!bundleID || bundleID->empty())
        return false;
    // This application and the desktop's own parts (panels, docks, launchers).
    static const std::array<const char*, 13> excluded = {
        "com.velmo.mac-quorva",    "com.apple.dock",          "com.apple.loginwindow",
        "com.apple.WindowManager", "com.apple.controlcenter", "com.apple.notificationcenterui",
        "com.apple.Spotlight",     "quorva",                  "org.gnome.Shell",
        "plasmashell",             "xfce4-panel",             "openbox",
        "xfdesktop"};
    return std::none_of(excluded.begin(), excluded.end(), [&](const char* id) { return *bundleID == id; });
}

void PinCoordinator::start(const std::optional<std::string>&)
{
    if (phase_ != Phase::idle)
        return;
    if (showAlert_)
        showAlert_("Pin a Guide isn't available yet",
                   "Pinning a guide to a page or an application isn't part of this version of Quorva yet.");
}

PinnedGuidesView::PinnedGuidesView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8(kPinsUnavailable), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    setMinimumSize(560, 360);
}

} // namespace quorva
