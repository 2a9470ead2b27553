#pragma once

// The storage connections dialog: what saving guides to the user's own cloud
// storage means, how many providers are connected, and the providers.

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class DesktopHandoff;
class IntegrationStore;
enum class IntegrationProvider;

// "✓ 2 connected." for a positive count, none otherwise.
std::optional<std::string> integrationsStatus(int connectedCount);
// The privacy note as true of this build.
extern const char* const kIntegrationsPrivacyLead;
extern const char* const kIntegrationsPrivacyText;

class IntegrationsDialog : public QDialog {
    Q_OBJECT
public:
    // `offered`: the providers to show, in order (those the remote
    // configuration switches off already left out by the caller).
    IntegrationsDialog(IntegrationStore& store, std::vector<IntegrationProvider> offered, QWidget* parent = nullptr);
    ~IntegrationsDialog() override;

private:
    IntegrationStore& store_;
    std::unique_ptr<DesktopHandoff> desktop_;
    int observer_ = 0;
};

} // namespace quorva
