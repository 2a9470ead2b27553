#pragma once

// The folder sheet: pick one of the 24 folder icons and type a name, to make
// a new folder or change one. The sheet never touches the folder store; it
// hands the trimmed name and the icon to `save`.

#include "model/GuideFolder.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace quorva {

// One opening of the sheet.
struct FolderEditor {
    Uuid id = Uuid::random();
    std::optional<Uuid> folderID; // none: a new folder
    std::string name;
    FolderIcon icon = FolderIcon::folder;
};

class FolderIconPick;

class NewFolderSheet : public QDialog {
    Q_OBJECT
public:
    NewFolderSheet(FolderEditor editor, std::function<void(std::string, FolderIcon)> save, QWidget* parent = nullptr);

    FolderIcon icon() const { return icon_; }
    void setIcon(FolderIcon icon);
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return saveButton_; }
    // The save step: trims the name; an empty one leaves the sheet open.
    void saveAndClose();

private:
    FolderEditor editor_;
    std::function<void(std::string, FolderIcon)> save_;
    FolderIcon icon_;
    QLineEdit* name_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    std::vector<FolderIconPick*> picks_;
};

} // namespace quorva
