#pragma once

// The floating guide picker: what the element is, the scope of a page pin,
// a search field, the ranked guides with their first pictures, and the save
// error with Retry. Arrow keys move the selection, Return picks, Esc cancels,
// and a mouse button pressed anywhere outside it (another application, the
// desktop, another window of this one) cancels too. Texts of the picked
// element and of other applications are shown as plain text only.

#include "pins/PinCoordinator.h"
#include "platform/InputEvents.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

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

    // The row picture: 44 by 30, drawn at twice the resolution.
    static constexpr int kThumbWidth = 44, kThumbHeight = 30, kThumbSource = 96;

    explicit GuideSearchPanel(GuideSearchModel& model);
    void refresh();
    // The picture of a row: the guide's first picture cropped to fill the
    // rounded box, or the grey box when there is none (or not yet).
    static QPixmap rowPicture(const std::optional<QImage>& picture);
    // A mouse button went down at a global point in device pixels, anywhere
    // in the session: outside the picker and its menus it cancels, unless a
    // pin is being saved.
    void mousePressed(QPoint devicePoint);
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
    // Row pictures by file, read off the interface thread once each.
    std::map<std::filesystem::path, QPixmap> thumbnails_;
    std::set<std::filesystem::path> requested_;
    QPixmap thumbnail(const std::filesystem::path& file);
    void thumbnailLoaded(const std::filesystem::path& file, const std::optional<QImage>& picture);
    friend class GuideSearchPanelController;
};

// Shows the panel next to the picked element and takes it down again.
class GuideSearchPanelController final : public GuidePicker {
public:
    // Mouse presses of the whole session, listened to (never grabbed) while
    // the picker is open; the default reads them from the X server.
    using ClickSource = std::function<std::unique_ptr<InputSource>()>;

    explicit GuideSearchPanelController(ClickSource clicks = {});
    ~GuideSearchPanelController() override;
    void show(GuideSearchModel& model, QRect nextTo) override;
    void close() override;
    GuideSearchPanel* panel() const { return panel_; }

    // One screen as the placement sees it: its whole frame and the part
    // windows may use (without panels and docks).
    struct ScreenArea {
        QRect frame;
        QRect available;
    };
    // Top-left corner of a panel of `size`: 8 px below the element, else
    // above it, kept 8 px inside the screen the element is on; without an
    // element (an empty rectangle), centred near the top of the first screen.
    static QPoint placement(QRect element, QSize size, const std::vector<ScreenArea>& screens);

private:
    void installOutsideClickMonitors();
    void removeOutsideClickMonitors();

    ClickSource makeClicks_;
    QPointer<GuideSearchPanel> panel_;
    std::unique_ptr<InputSource> clicks_;
};

} // namespace quorva
