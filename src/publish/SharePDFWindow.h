#pragma once

// The small window of Share…: while the guide's PDF is drawn on a worker,
// what is happening, how far it got and a Cancel button (closing it cancels
// too); then where the PDF is and what can be done with it. This desktop
// has no share picker, so the window is one: Copy PDF puts the file on the
// clipboard (to paste into a message, a chat or a folder), Show in Files
// shows it selected in the file manager, Open opens it in the PDF viewer.
// Nothing is opened until the user chooses it.

#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorva {

class DesktopHandoff;
class GuideDocument;
class UserDefaults;

class SharePDFWindow : public QWidget {
    Q_OBJECT
public:
    explicit SharePDFWindow(std::shared_ptr<DesktopHandoff> desktop, QWidget* parent = nullptr);
    ~SharePDFWindow() override;

    // Shares `document` in the background with this window showing; the
    // window deletes itself when it is closed (Cancel or Done). `failed` gets
    // the sentence of a failure, which closes the window (never called for
    // a cancelled share). Throws only when the guide can't be copied (the
    // window is then not shown). `executor` runs the drawing (the work pool
    // when empty).
    static SharePDFWindow* start(GuideDocument& document, const UserDefaults& defaults,
                                 std::shared_ptr<DesktopHandoff> desktop,
                                 std::function<void(const std::string&)> failed,
                                 std::function<void(std::function<void()>)> executor = {});

    double fraction() const;
    // The PDF, once written.
    const std::optional<std::filesystem::path>& file() const { return file_; }
    void cancel();

    // The texts of the window once the PDF is written.
    static std::string readyTitle(const std::filesystem::path& file);
    static std::string readyDetail();

    // Puts `file` on the clipboard as a file (file managers, mail and chat
    // applications paste it as an attachment) and as its path (text fields).
    static void copyFileToClipboard(const std::filesystem::path& file);

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showReady(const std::filesystem::path& file);

    std::shared_ptr<DesktopHandoff> desktop_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* path_ = nullptr;
    QLabel* note_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* actions_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::filesystem::path> file_;
};

} // namespace quorva
