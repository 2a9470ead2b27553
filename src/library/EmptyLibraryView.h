#pragma once

// What the library shows when the table has no rows: the first run (a
// drawing, the invitation to record and the three steps), an empty folder,
// or a search without hits.

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace quorva {

class EmptyGuidesIllustration;
class LibraryHost;

struct EmptyLibraryKind {
    enum class Case { folder, search, firstRun };
    Case kind = Case::firstRun;
    std::string text; // the folder's name or the search text

    friend bool operator==(const EmptyLibraryKind&, const EmptyLibraryKind&) = default;
};

// The kind for an empty table: a search without hits, else the first run in
// Collections, else the empty folder with its name.
EmptyLibraryKind emptyLibraryKind(const std::string& trimmedSearch, bool allCollection, const std::string& collectionTitle);

class EmptyLibraryView : public QWidget {
    Q_OBJECT
public:
    EmptyLibraryView(LibraryHost& host, std::function<void()> onClearSearch, QWidget* parent = nullptr);

    void setKind(const EmptyLibraryKind& kind);
    const EmptyLibraryKind& kind() const { return kind_; }
    // Reads the permission, phase and shortcut again.
    void refresh();
    EmptyGuidesIllustration* illustration() const { return illustration_; }
    QPushButton* recordButton() const { return record_; }

private:
    LibraryHost& host_;
    std::function<void()> onClearSearch_;
    EmptyLibraryKind kind_;
    QStackedLayout* pages_ = nullptr;
    QWidget* firstRun_ = nullptr;
    QWidget* folder_ = nullptr;
    QWidget* search_ = nullptr;
    EmptyGuidesIllustration* illustration_ = nullptr;
    QPushButton* record_ = nullptr;
    QWidget* keyCaps_ = nullptr;
    QLabel* folderTitle_ = nullptr;
    QLabel* searchTitle_ = nullptr;
};

} // namespace quorva
