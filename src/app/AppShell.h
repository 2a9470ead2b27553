#pragma once

// The application's scenes: the tray (menu-bar) icon with its menu, and the
// "library", "setup" and "pins" windows, each made when opened and at most
// once. Also the desktop side of AppState (WindowHost).

#include "app/AppServices.h"
#include "app/WindowFrame.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace quorva {

class AppState;
class MenuBarExtra;
class RecordingIndicator;
class UserDefaults;

class AppShell final : public QObject, public WindowHost {
    Q_OBJECT
public:
    static constexpr int kLibraryWidth = 1100, kLibraryHeight = 720;
    static constexpr int kLibraryMinWidth = 900, kLibraryMinHeight = 620;
    static constexpr int kSetupWidth = 600, kSetupHeight = 660;
    static constexpr int kPinsWidth = 720, kPinsHeight = 480;
    static constexpr int kPinsMinWidth = 560, kPinsMinHeight = 360;

    explicit AppShell(UserDefaults& defaults, QObject* parent = nullptr);
    ~AppShell() override;

    // Binds the state and opens the window of the launch rule.
    void launch(AppState& app);
    // Opens (or brings forward) the window with this identifier.
    void openWindow(const std::string& identifier);
    QWidget* window(const std::string& identifier) const;
    // The tray icon and its menu (null before launch and after shutDown).
    MenuBarExtra* tray() const { return tray_.get(); }
    QSystemTrayIcon* trayIcon() const;
    QMenu* trayMenu() const;
    RecordingIndicator* recordingIndicator() const { return indicator_.get(); }
    // Closes every window and the tray icon before the state goes away.
    void shutDown();

    // WindowHost
    bool hasWindow(const std::string& identifier) override;
    void bringForward(const std::string& identifier) override;
    void orderOut(const std::string& identifier) override;
    bool isVisible(const std::string& identifier) override;
    void applyLibraryWindowFrame() override;
    void beep() override;
    void confirmRecordWhileDownloading(const ModelsState& models, std::function<void(bool)> answer) override;
    void setClipboardText(const std::string& text) override;
    bool trayShown() override;

    // The library window closed. Without a tray nothing would be left on
    // screen: Quorva quits, unless a recording runs, starts or stops (its
    // indicator stays, and the library comes back when it ends).
    void libraryClosed();
    // Quits as the menu's "Quit Quorva" does (a recording is saved first).
    void quit();
    // The end the menu's quit, Ctrl+Q and the last window's close come to:
    // the windows are closed, and the application ends even when one at
    // work refuses.
    void endApplication();

    void saveLibraryFrame();
    UserDefaults& defaults() const { return defaults_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeWindow(const std::string& identifier);
    // Gives the library window its saved frame (else its screen's visible area).
    void restoreLibraryFrame(QWidget& window);
    // Saves the window's frame on every move, resize and close from now on.
    void observeLibraryWindowFrame(QWidget& window);
    void refreshTray();
    // Without a tray: its menu in the library window and the recording indicator.
    void refreshTrayFallback();
    void refreshIndicator();
    // Without a tray, a recording that ended (or failed to start) with no
    // Quorva window left brings the library back.
    void keepAWindowAfterRecording();
    void refreshLibrary();
    void stateChanged(int field);
    void presentAlert();
    void presentExport();
    void presentHeaderDialog();

    UserDefaults& defaults_;
    AppState* app_ = nullptr;
    std::map<std::string, QPointer<QWidget>> windows_;
    std::unique_ptr<MenuBarExtra> tray_;
    std::unique_ptr<RecordingIndicator> indicator_;
    bool trayFallbackWatch_ = false;
    bool quitting_ = false;
    bool ending_ = false;
    QPointer<QWidget> alertBox_;
    // The question about the missing models while it shows.
    QPointer<QWidget> modelsQuestion_;
    QPointer<QObject> observedLibrary_;
    // The last restore ran before the window manager framed the window: its
    // frame is fitted again once the frame's edges are known.
    bool libraryFrameEdgesPending_ = false;
    // Looks for those edges while the fitting waits for them: a busy window
    // manager may tell them only after its last move of the window.
    QPointer<QObject> libraryFrameEdgesWatch_;
};

} // namespace quorva
