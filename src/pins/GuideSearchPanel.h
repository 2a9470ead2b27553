#pragma once

// The floating guide picker: what the element is, the scope of a page pin,
// a search field, the ranked guides, and the save error with Retry. Arrow
// keys move the selection, Return picks, Esc cancels. Texts of the picked
// element and of other applications are shown as plain text only.

#include "pins/PinCoordinator.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorva {

class GuideSearchPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460, kHeight = 420;

    explicit GuideSearchPanel(GuideSearchModel& model);
    void refresh();
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    GuideSearchModel& model_;
    QLabel* title_ = nullptr;
    QLabel* place_ = nullptr;
    QComboBox* scope_ = nullptr;
    QLabel* pattern_ = nullptr;
    QLabel* weak_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* error_ = nullptr;
    bool refreshing_ = false;
    bool closingByOwner_ = false;
    friend class GuideSearchPanelController;
};

// Shows the panel next to the picked element and takes it down again.
class GuideSearchPanelController final : public GuidePicker {
public:
    ~GuideSearchPanelController() override;
    void show(GuideSearchModel& model, QRect nextTo) override;
    void close() override;
    GuideSearchPanel* panel() const { return panel_; }

    // Where a panel of `size` goes: right of the element, else left, kept on the screen.
    static QPoint placement(QRect element, QSize size, QRect screen);

private:
    QPointer<GuideSearchPanel> panel_;
};

} // namespace quorva
