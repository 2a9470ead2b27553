#pragma once

// The sidebar card that follows the on-device model download, with a retry
// after a failure; takes no space when nothing is left to download.

#include "library/DownloadCardModel.h"

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorva {

class LibraryHost;

class SidebarDownloadCard : public QFrame {
    Q_OBJECT
public:
    // How often the card reads the models' state again.
    static constexpr int kWatchMs = 1000;

    explicit SidebarDownloadCard(LibraryHost& host, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryHost& host_;
    QLabel* title_ = nullptr;
    QLabel* percent_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* retry_ = nullptr;
};

} // namespace quorva
