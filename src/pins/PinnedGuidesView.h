#pragma once

// The content of the "pins" window: every stored pin grouped by the place it
// is pinned to, with Open Guide and delete per pin, the pins file shown in the
// file manager, and Pin a Guide. Texts from other applications (labels, page
// titles, addresses) are shown as plain text only.

#include "pins/PinnedGuidesModel.h"

#include <QWidget>

#include <filesystem>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quorva {

class PinStore;

// What the window needs of the rest of the application.
struct PinnedGuidesHost {
    PinnedGuidesModel::GuideLookup guideTitle;
    std::function<bool()> canStartPinning; // while no recording is starting, running or stopping
    std::function<void()> startPinning;
    std::function<void(const Uuid&)> openGuide;
    std::function<void(const std::filesystem::path&)> revealFile;
    std::filesystem::path pinsFile;
};

class PinnedGuidesView : public QWidget {
    Q_OBJECT
public:
    PinnedGuidesView(PinStore& store, PinnedGuidesHost host, QWidget* parent = nullptr);

    // Redraws from the store and the host (guides and phase changed).
    void refresh();
    // The text under the list after a failed deletion; empty when none.
    QString errorMessage() const;
    // Deletes one pin as the trash button does.
    void deletePin(const Uuid& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeRow(const GuidePin& pin);

    PinStore& store_;
    PinnedGuidesHost host_;
    QPushButton* pinButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace quorva
