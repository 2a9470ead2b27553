#pragma once

// The first-run setup window. The full walk through permissions and
// downloads comes later; this one shows where things stand and lets the
// user continue to the library.

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quorva {

class SetupFlowView : public QWidget {
    Q_OBJECT
public:
    struct Model {
        // One line per permission: its name and its state in words.
        std::function<std::vector<std::pair<std::string, std::string>>()> permissionLines;
        std::function<int()> downloadPercent;
        std::function<void()> finish;
    };

    explicit SetupFlowView(Model model, QWidget* parent = nullptr);
    void refresh();

private:
    Model model_;
    QLabel* permissions_ = nullptr;
    QLabel* downloads_ = nullptr;
};

} // namespace quorva
