#pragma once

// The cloud storage providers as a grid of cards: status, and the action
// that fits it (set up, cancel, try again, manage). All state is the
// integrations store's; the list reads it and calls its operations.

#include "publish/IntegrationCard.h"

#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;

namespace quorva {

class DesktopHandoff;
class IntegrationStore;

class IntegrationsList : public QWidget {
    Q_OBJECT
public:
    // `offered`: the providers to show, in order; `desktop` opens folder links (may be null).
    IntegrationsList(IntegrationStore& store, std::vector<IntegrationProvider> offered, int columns,
                     DesktopHandoff* desktop, QWidget* parent = nullptr);
    ~IntegrationsList() override;

    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeCard(const IntegrationCard& card);

    IntegrationStore& store_;
    std::vector<IntegrationProvider> offered_;
    int columns_;
    DesktopHandoff* desktop_;
    QGridLayout* grid_;
    int observer_ = 0;
};

} // namespace quorva
