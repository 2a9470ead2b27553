#pragma once

// The left column of the library: the wordmark, the record button, the
// collections ("Collections" and the user's folders, each a drop target for
// dragged guides, and "New folder"), the model download card and Settings.

#include "library/NewFolderSheet.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace quorva {

class FolderRow;
class HomeModel;
class LibraryHost;
class RecordButtonBase;
class SidebarDownloadCard;

class HomeSidebar : public QWidget {
    Q_OBJECT
public:
    HomeSidebar(HomeModel& model, LibraryHost& host, std::function<void()> openSettings, QWidget* parent = nullptr);

    // Reads the counts, folders, filter and the record and download state again.
    void refresh();
    // Opens the folder sheet for a new folder or an existing one.
    void editFolder(FolderEditor editor);
    // Saves what the sheet handed over.
    void saveFolder(const FolderEditor& editor, const std::string& name, FolderIcon icon);

    FolderRow* collectionsRow() const { return collections_; }
    const std::vector<FolderRow*>& folderRows() const { return folderRows_; }
    RecordButtonBase* recordButton() const { return record_; }

signals:
    // The filter or the folders changed.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildFolders();
    void askToDelete(const GuideFolder& folder);

    HomeModel& model_;
    LibraryHost& host_;
    std::function<void()> openSettings_;
    RecordButtonBase* record_ = nullptr;
    FolderRow* collections_ = nullptr;
    FolderRow* newFolder_ = nullptr;
    QVBoxLayout* folderList_ = nullptr;
    std::vector<FolderRow*> folderRows_;
    std::vector<GuideFolder> shownFolders_;
    SidebarDownloadCard* card_ = nullptr;
};

} // namespace quorva
