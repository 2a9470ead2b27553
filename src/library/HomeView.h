#pragma once

// The library's main view. The full library (sidebar, folders, search,
// thumbnails) comes later; this one lists the recordings with their guide
// status and offers the record button and the commands the application
// already carries out.

#include "model/Uuid.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace quorva {

struct HomeRow {
    Uuid id;
    std::string title;  // the guide's title, else "Untitled recording"
    std::string detail; // date, duration, status
};

class HomeView : public QWidget {
    Q_OBJECT
public:
    struct Model {
        std::function<std::vector<HomeRow>()> rows;
        std::function<std::string()> recordButtonText;
        std::function<std::string()> statusText;
        std::function<void()> record;
        std::function<void(Uuid)> open;
        std::function<void(Uuid)> remove;
        std::function<void(Uuid)> exportGuide;
        std::function<void(Uuid, std::string)> rename;
    };

    explicit HomeView(Model model, QWidget* parent = nullptr);
    // Rebuilds the list and the texts from the model.
    void refresh();

private:
    std::optional<Uuid> currentID() const;

    Model model_;
    QPushButton* record_ = nullptr;
    QLabel* status_ = nullptr;
    QListWidget* list_ = nullptr;
};

} // namespace quorva
