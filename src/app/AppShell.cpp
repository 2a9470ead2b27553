#include "app/AppShell.h"

#include "app/AppState.h"
#include "model/ModelsState.h"
#include "capture/MenuBarExtra.h"
#include "document/GuideDocument.h"
#include "editor/GuideEditorView.h"
#include "export/ExportPublishing.h"
#include "publish/GuidePublisher.h"
#include "export/ExportSheet.h"
#include "ondevice/Dictation.h"
#include "ondevice/SpeechEngine.h"
#include "export/PasteQueue.h"
#include "app/LibraryWiring.h"
#include "library/HomeView.h"
#include "library/IntegrationsDialog.h"
#include "model/UserDefaults.h"
#include "app/PinsWiring.h"
#include "app/NoticeBanner.h"
#include "app/RecordingIndicator.h"
#include "app/RemoteConfig.h"
#include "app/SettingsWiring.h"
#include "setup/QuorvaMark.h"
#include "setup/SettingsView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QLabel>
#include <QKeyEvent>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>

#include <fmt/format.h>

namespace quorva {

namespace {

const char* const kFrameKey = "libraryWindowFrame";

// The library window: its content follows AppState's route.
class LibraryWindow final : public QMainWindow {
public:
    LibraryWindow(AppState& app, AppShell& shell) : app_(app), shell_(shell)
    {
        setObjectName("library");
        setWindowTitle("Quorva");
        setMinimumSize(AppShell::kLibraryMinWidth, AppShell::kLibraryMinHeight);
        resize(AppShell::kLibraryWidth, AppShell::kLibraryHeight);
        // The notices above whatever the window shows (the library or a guide).
        auto* content = new QWidget(this);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        notices_ = new NoticeBanner([this](const Uuid& id) { app_.dismissNotice(id); }, content);
        column->addWidget(notices_);
        stack_ = new QStackedWidget(content);
        column->addWidget(stack_, 1);
        setCentralWidget(content);
        libraryHost_ = std::make_unique<AppLibraryHost>(app_, shell_.defaults());
        // The settings screen takes the place of both columns of the home view.
        home_ = new HomeView(
            *libraryHost_,
            [this](QWidget* parent, std::function<void()> back) -> QWidget* {
                SettingsView* view = makeSettingsView(app_, shell_.defaults(), parent, std::move(back));
                view->setPage(SettingsPage::cloudSync);
                view->setFocus();
                return view;
            },
            stack_);
        stack_->addWidget(home_);

        // Settings (the sidebar row, Ctrl+,) and Help are the home view's own;
        // the editor has its own help button.
        refresh();
    }

    void refresh()
    {
        notices_->setNotices(app_.notices());
        const AppRoute route = app_.route();
        if (route.isEditor()) {
            if (!editor_ || editorID_ != route.sessionID || editorDocument_ != app_.document()) {
                if (editor_)
                    editor_->deleteLater();
                editorID_ = route.sessionID;
                editorDocument_ = app_.document();
                const auto& sessions = app_.sessions();
                const auto it = std::find_if(sessions.begin(), sessions.end(),
                                             [&](const SessionSummary& s) { return s.id == route.sessionID; });
                if (it == sessions.end()) {
                    auto* missing = new QLabel("Recording not found", stack_);
                    missing->setAlignment(Qt::AlignCenter);
                    editor_ = missing;
                } else {
                    GuideDocument* document = app_.document();
                    if (document && document->sessionID() != route.sessionID)
                        document = nullptr;
                    editor_ = new GuideEditorView(editorHost(), *it, document, stack_);
                }
                stack_->addWidget(editor_);
            }
            stack_->setCurrentWidget(editor_);
            if (auto* view = qobject_cast<GuideEditorView*>(editor_.data()))
                view->refresh();
        } else {
            // Back from the editor: the home screen starts afresh.
            if (stack_->currentWidget() != home_)
                home_->startAfresh();
            stack_->setCurrentWidget(home_);
            // The editor gives back the title it found, which may be the
            // "Recording" of a guide still being made: home is always "Quorva"
            // (with the recording's time while one runs).
            setWindowTitle(QString::fromStdString(libraryWindowTitle(app_.elapsedText())));
        }
        home_->refresh();
    }

    // Without a tray, the tray menu's items live in this window's menu bar.
    void setTrayFallback(QMenu* trayMenu)
    {
        if (trayMenu && !fallbackAction_) {
            trayMenu->setTitle("&Quorva");
            fallbackAction_ = menuBar()->addMenu(trayMenu);
        }
        // menuBar() would make an empty bar: only a window that has one shows or hides it.
        if (trayMenu || fallbackAction_)
            menuBar()->setVisible(trayMenu != nullptr);
    }

    // The editor's commands, answered by AppState.
    EditorHost editorHost()
    {
        EditorHost host;
        AppState* app = &app_;
        host.closeEditor = [app] { app->closeEditor(); };
        host.copyForMarkdown = [app](GuideDocument& document) { app->copyForMarkdown(document); };
        host.copyMarkdownText = [app](GuideDocument& document) { app->copyMarkdownText(document); };
        host.requestExport = [app](const Uuid& id) { app->requestExport({id}); };
        host.isPublished = [app](const Uuid& id) { return app->publisher().isPublished(id); };
        host.unpublish = [app](const Uuid& id, std::function<void(std::optional<std::string>)> done) {
            // The publisher drops its answer when it goes, and the application state outlives it.
            app->publisher().unpublish(id, [done = std::move(done)](GuidePublisher::Outcome outcome) {
                if (done)
                    done(outcome.error);
            });
        };
        host.generateGuide = [app](const Uuid& id) { app->generateGuide(id); };
        host.captureNewShot = [app](const Uuid& id) { app->captureNewShot(id); };
        host.showAlert = [app](const std::string& title, const std::string& message) {
            app->setAlert(AppAlert::make(title, message));
        };
        host.showHelp = [app] { app->setHeaderDialog(HeaderDialog::reportIssue); };
        host.canCaptureNewShot = [app] {
            const auto screen = app->permissions().find(PermissionKind::screenRecording);
            return screen != app->permissions().end() && screen->second == PermissionStatus::granted
                   && app->phase() == RecordingPhase::idle() && !app->isWorking();
        };
        host.captureStatus = [app] { return app->captureStatus(); };
        host.generatingSessionID = [app] { return app->generatingSessionID(); };
        host.generationProgress = [app] { return app->generationProgress(); };
        host.generationMessage = [app] { return app->generationMessage(); };
        host.sessionsRoot = [app] { return app->store().root(); };
        host.makeDictation = [] { return std::make_unique<Dictation>(); };
        host.speechModelLocation = [app]() -> std::optional<SpeechModelLocation> {
            if (!app->models().speechReady())
                return std::nullopt;
            return app->models().speechLocation();
        };
        host.modelsState = [app] { return app->models().modelsState(); };
        host.warmUpSpeechModel = [app] {
            if (!app->models().speechReady())
                return;
            if (const auto location = app->models().speechLocation())
                SpeechEngine::preloadShared(location->modelFolder, location->tokenizerBase);
        };
        return host;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMainWindow::showEvent(event);
        AppShell* shell = &shell_;
        app_.openWindowAction = [shell](const std::string& id) { shell->openWindow(id); };
        app_.presentLibraryWindow();
    }
    void closeEvent(QCloseEvent* event) override
    {
        shell_.saveLibraryFrame();
        if (auto* document = app_.document())
            document->save();
        app_.releaseMemory(true);
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            shell_.libraryClosed();
    }

private:
    AppState& app_;
    AppShell& shell_;
    std::unique_ptr<AppLibraryHost> libraryHost_;
    QStackedWidget* stack_ = nullptr;
    NoticeBanner* notices_ = nullptr;
    HomeView* home_ = nullptr;
    QPointer<QWidget> editor_;
    QPointer<QAction> fallbackAction_;
    Uuid editorID_;
    GuideDocument* editorDocument_ = nullptr;
};

} // namespace

AppShell::AppShell(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {}

AppShell::~AppShell()
{
    shutDown();
}

void AppShell::shutDown()
{
    if (app_)
        disconnect(app_, nullptr, this, nullptr);
    for (auto& [id, window] : windows_)
        if (window) {
            window->removeEventFilter(this);
            delete window.data();
        }
    windows_.clear();
    if (alertBox_)
        delete alertBox_.data();
    indicator_.reset();
    if (trayFallbackWatch_) {
        qApp->removeEventFilter(this);
        trayFallbackWatch_ = false;
    }
    tray_.reset();
    if (app_)
        app_->openWindowAction = nullptr;
    app_ = nullptr;
}

void AppShell::launch(AppState& app)
{
    app_ = &app;
    QApplication::setWindowIcon(quorvaAppIcon());
    app.openWindowAction = [this](const std::string& id) { openWindow(id); };
    connect(&app, &AppState::changed, this, [this](AppState::Field field) { stateChanged(int(field)); });

    tray_ = std::make_unique<MenuBarExtra>();
    tray_->trayIcon()->setObjectName("trayIcon");
    tray_->menu()->setObjectName("trayMenu");
    connect(tray_.get(), &MenuBarExtra::toggleRecordingRequested, this, [this] { app_->toggleRecording(false); });
    connect(tray_.get(), &MenuBarExtra::openLibraryRequested, this, [this] { app_->showLibrary(); });
    connect(tray_.get(), &MenuBarExtra::openPinsRequested, this, [this] { openWindow("pins"); });
    connect(tray_.get(), &MenuBarExtra::quitRequested, this, [this] { endApplication(); });
    // A permission granted in the system settings since shows on the next opening.
    connect(tray_->menu(), &QMenu::aboutToShow, this, [this] {
        if (app_)
            app_->refreshPermissionsInBackground();
    });
    // Most Linux trays open the menu on the other button only: a plain click
    // opens the library.
    connect(tray_->trayIcon(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && app_)
            app_->showLibrary();
    });
    // Without a tray its menu moves into the library window, and a small
    // window shows a running recording; a tray that starts later takes over.
    connect(tray_.get(), &MenuBarExtra::trayAvailabilityChanged, this, [this] { refreshTrayFallback(); });
    indicator_ = std::make_unique<RecordingIndicator>();
    connect(indicator_.get(), &RecordingIndicator::stopRequested, this, [this] {
        if (app_ && app_->phase().is(RecordingPhase::Kind::recording))
            app_->toggleRecording(false);
    });
    // The recording saved as the application ends leaves no window behind.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
    // Ctrl+Q quits from every Quorva window, as the tray menu's "Quit Quorva".
    qApp->installEventFilter(this);
    trayFallbackWatch_ = true;
    refreshTray();
    tray_->show();

    openWindow(app.hasFinishedSetup() ? "library" : "setup");
    // What start-up found to tell (a recovered recording, a damaged file set
    // aside) was raised before this shell listened.
    if (app.alert())
        presentAlert();
}

QSystemTrayIcon* AppShell::trayIcon() const
{
    return tray_ ? tray_->trayIcon() : nullptr;
}

QMenu* AppShell::trayMenu() const
{
    return tray_ ? tray_->menu() : nullptr;
}

QWidget* AppShell::window(const std::string& identifier) const
{
    const auto it = windows_.find(identifier);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* AppShell::makeWindow(const std::string& identifier)
{
    QWidget* window = nullptr;
    if (identifier == "library") {
        // Its frame observers come with the first restore of its frame
        // (applyLibraryWindowFrame): a placement by the window manager
        // before that must not overwrite the saved frame.
        window = new LibraryWindow(*app_, *this);
    } else if (identifier == "setup") {
        window = makeSetupWindow(*app_, defaults_, [this] {
            app_->finishSetup();
            app_->setRoute(AppRoute::home());
            app_->showLibrary();
            if (auto* setup = this->window("setup"))
                setup->close();
        });
    } else if (identifier == "pins") {
        auto* view = makePinsWindow(*app_);
        view->setObjectName("pins");
        view->setWindowTitle("Pinned Guides");
        view->setMinimumSize(kPinsMinWidth, kPinsMinHeight);
        view->resize(kPinsWidth, kPinsHeight);
        window = view;
    } else {
        return nullptr;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_[identifier] = window;
    if (identifier == "library")
        refreshTrayFallback();
    return window;
}

void AppShell::openWindow(const std::string& identifier)
{
    QWidget* existing = window(identifier);
    if (!existing)
        existing = makeWindow(identifier);
    if (!existing)
        return;
    if (identifier == "setup" && !existing->isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            existing->move(area.center() - QPoint(kSetupWidth / 2, kSetupHeight / 2));
        }
    }
    existing->show();
}

bool AppShell::hasWindow(const std::string& identifier)
{
    for (const auto& [id, window] : windows_)
        if (window && id.find(identifier) != std::string::npos)
            return true;
    return false;
}

void AppShell::bringForward(const std::string& identifier)
{
    QWidget* w = identifier == kModelsQuestionWindow ? modelsQuestion_.data() : window(identifier);
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

void AppShell::orderOut(const std::string& identifier)
{
    if (QWidget* w = window(identifier))
        w->hide();
}

bool AppShell::isVisible(const std::string& identifier)
{
    QWidget* w = window(identifier);
    return w && w->isVisible();
}

void AppShell::applyLibraryWindowFrame()
{
    QWidget* w = window("library");
    if (!w)
        return;
    restoreLibraryFrame(*w);
    observeLibraryWindowFrame(*w);
}

void AppShell::observeLibraryWindowFrame(QWidget& w)
{
    if (observedLibrary_ == &w)
        return;
    if (observedLibrary_)
        observedLibrary_->removeEventFilter(this);
    observedLibrary_ = &w;
    w.installEventFilter(this);
}

void AppShell::restoreLibraryFrame(QWidget& window)
{
    QWidget* w = &window;
    if (w->isFullScreen())
        return;
    if (w->isMinimized())
        w->showNormal();
    QScreen* main = QGuiApplication::primaryScreen();
    if (!main)
        return;
    // Before the window manager has framed the window its frame is its
    // inside: a size fitted now would grow by the title bar and borders.
    // The fitting is done again once the edges are known: on the window's
    // next move or resize, or (a busy window manager tells the edges after
    // its last move) when they are seen, looked at for a few seconds.
    libraryFrameEdgesPending_ = w->frameGeometry() == w->geometry();
    if (libraryFrameEdgesPending_ && !libraryFrameEdgesWatch_) {
        auto* watch = new QTimer(w);
        libraryFrameEdgesWatch_ = watch;
        auto looks = std::make_shared<int>(0);
        connect(watch, &QTimer::timeout, w, [this, watch, looks, w] {
            constexpr int kLooks = 50; // 5 seconds
            if (libraryFrameEdgesPending_ && w->frameGeometry() != w->geometry())
                restoreLibraryFrame(*w);
            if (!libraryFrameEdgesPending_ || ++*looks >= kLooks) {
                watch->stop();
                watch->deleteLater();
            }
        });
        watch->start(100);
    }
    const double mainHeight = main->geometry().height();
    std::vector<FrameRect> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        screens.push_back(flipVertically({double(a.x()), double(a.y()), double(a.width()), double(a.height())},
                                         mainHeight));
    }
    const auto saved = restorableFrame(defaults_.string(kFrameKey), w->minimumWidth(), w->minimumHeight(), screens);
    if (!saved) {
        QScreen* screen = w->screen() ? w->screen() : main;
        const QRect area = screen->availableGeometry();
        if (area.width() > 0 && w->frameGeometry() != area) {
            const QMargins frame(w->geometry().left() - w->frameGeometry().left(),
                                 w->geometry().top() - w->frameGeometry().top(),
                                 w->frameGeometry().right() - w->geometry().right(),
                                 w->frameGeometry().bottom() - w->geometry().bottom());
            w->setGeometry(area - frame);
        }
        return;
    }
    const FrameRect topLeft = flipVertically(*saved, mainHeight);
    const QRect target(int(topLeft.x), int(topLeft.y), int(topLeft.width), int(topLeft.height));
    if (w->frameGeometry() == target)
        return;
    w->move(target.topLeft());
    w->resize(target.size() - (w->frameGeometry().size() - w->size()));
}

void AppShell::saveLibraryFrame()
{
    QWidget* w = window("library");
    // Nothing is saved before the first restore installed the observers.
    if (!w || observedLibrary_ != w || w->isFullScreen() || w->isMinimized() || !w->isVisible())
        return;
    QScreen* main = QGuiApplication::primaryScreen();
    if (!main)
        return;
    const QRect f = w->frameGeometry();
    if (f.width() <= 0)
        return;
    const FrameRect saved = flipVertically({double(f.x()), double(f.y()), double(f.width()), double(f.height())},
                                           main->geometry().height());
    defaults_.setString(kFrameKey, frameText(saved));
}

bool AppShell::trayShown()
{
    return tray_ && tray_->trayAvailable();
}

void AppShell::quit()
{
    if (tray_)
        tray_->quit();
    else
        endApplication();
}

void AppShell::endApplication()
{
    if (ending_)
        return;
    ending_ = true;
    // Every window is asked to close, so each keeps what it holds; one that
    // refuses while at work (an export sheet) does not keep Quorva running,
    // as QApplication::quit() would: what it writes is written whole or not
    // at all. After the loop the recording and the guide are saved.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

void AppShell::libraryClosed()
{
    if (!app_ || ending_ || trayShown())
        return;
    // A recording goes on with its indicator; its end brings the library back.
    if (!app_->phase().is(RecordingPhase::Kind::idle))
        return;
    quit();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && tray_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Q && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            quit();
            return true;
        }
    }
    if (watched == window("library")) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (auto* library = static_cast<QWidget*>(watched);
                libraryFrameEdgesPending_ && library->frameGeometry() != library->geometry()) {
                restoreLibraryFrame(*library);
                break;
            }
            saveLibraryFrame();
            break;
        case QEvent::Close: saveLibraryFrame(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppShell::beep()
{
    QApplication::beep();
}

void AppShell::confirmRecordWhileDownloading(const ModelsState& models, std::function<void(bool)> answer)
{
    // Shown without a loop of its own: the application goes on meanwhile,
    // and the answer arrives once, also when the question goes unanswered.
    const ModelsMissingQuestion question = modelsMissingQuestion(models);
    auto* box = new QMessageBox(QMessageBox::Information, "Quorva", QString::fromStdString(question.message));
    box->setObjectName(QString::fromLatin1(kModelsQuestionWindow));
    modelsQuestion_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(QString::fromStdString(question.informativeText));
    box->addButton(QString::fromStdString(question.waitButton), QMessageBox::RejectRole);
    QPushButton* now = box->addButton(QString::fromStdString(question.recordButton), QMessageBox::AcceptRole);
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    const auto reply = [pending](bool recordNow) {
        if (auto call = std::exchange(*pending, nullptr))
            call(recordNow);
    };
    QObject::connect(box, &QMessageBox::finished, box, [box, now, reply] { reply(box->clickedButton() == now); });
    QObject::connect(box, &QObject::destroyed, [reply] { reply(false); });
    box->open();
    box->raise();
    box->activateWindow();
}

void AppShell::setClipboardText(const std::string& text)
{
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

void AppShell::refreshTray()
{
    if (!app_ || !tray_)
        return;
    const RecordingPhase& phase = app_->phase();
    MenuBarInputs inputs;
    switch (phase.kind) {
    case RecordingPhase::Kind::idle: inputs.phase = MenuBarPhase::idle(); break;
    case RecordingPhase::Kind::starting: inputs.phase = MenuBarPhase::starting(); break;
    case RecordingPhase::Kind::recording: inputs.phase = MenuBarPhase::recording(phase.start); break;
    case RecordingPhase::Kind::stopping: inputs.phase = MenuBarPhase::stopping(); break;
    }
    // The state's clock ticks each second while recording.
    inputs.now = app_->now();
    inputs.permissions = app_->permissions();
    inputs.shortcut = app_->shortcut();
    inputs.isWorking = app_->isWorking();
    tray_->setInputs(inputs);
    refreshIndicator();
}

void AppShell::refreshTrayFallback()
{
    const bool fallback = tray_ && !tray_->trayAvailable();
    if (auto* library = dynamic_cast<LibraryWindow*>(window("library")))
        library->setTrayFallback(fallback ? tray_->menu() : nullptr);
    refreshIndicator();
}

void AppShell::refreshIndicator()
{
    if (!indicator_ || !app_)
        return;
    const bool show = tray_ && !tray_->trayAvailable() && app_->phase().is(RecordingPhase::Kind::recording);
    indicator_->setElapsed(show ? app_->elapsedText() : std::nullopt);
}

void AppShell::keepAWindowAfterRecording()
{
    if (!app_ || quitting_ || trayShown() || !app_->phase().is(RecordingPhase::Kind::idle))
        return;
    for (const char* id : {"library", "setup", "pins"})
        if (isVisible(id))
            return;
    app_->showLibrary();
}

void AppShell::refreshLibrary()
{
    if (auto* library = dynamic_cast<LibraryWindow*>(window("library")))
        library->refresh();
}

void AppShell::stateChanged(int value)
{
    const auto field = AppState::Field(value);
    switch (field) {
    case AppState::Field::alert: presentAlert(); break;
    case AppState::Field::exportRequest: presentExport(); break;
    case AppState::Field::headerDialog: presentHeaderDialog(); break;
    default: break;
    }
    refreshTray();
    if (field == AppState::Field::phase)
        keepAWindowAfterRecording();
    if (field != AppState::Field::now || app_->phase().is(RecordingPhase::Kind::recording))
        refreshLibrary();
}

void AppShell::presentAlert()
{
    if (alertBox_) {
        alertBox_->disconnect(this);
        alertBox_->close();
    }
    const auto& alert = app_->alert();
    if (!alert)
        return;
    QWidget* parent = isVisible("library") ? window("library") : nullptr;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(alert->title),
                                QString::fromStdString(alert->title), QMessageBox::Ok, parent);
    box->setObjectName("alert");
    box->setInformativeText(QString::fromStdString(alert->message));
    // Titles and messages carry the user's own names: shown as typed, never as markup.
    for (auto* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    const Uuid id = alert->id;
    connect(box, &QMessageBox::finished, this, [this, id] {
        if (app_->alert() && app_->alert()->id == id)
            app_->setAlert(std::nullopt);
    });
    alertBox_ = box;
    box->open();
}

void AppShell::presentExport()
{
    const auto& request = app_->exportRequest();
    if (!request)
        return;
    QWidget* parent = window("library");
    ExportSheetContext context;
    GuideDocument* open = app_->document();
    for (const Uuid& id : request->sessionIDs) {
        const auto& sessions = app_->sessions();
        const auto it = std::find_if(sessions.begin(), sessions.end(),
                                     [&](const SessionSummary& s) { return s.id == id; });
        if (it == sessions.end())
            continue;
        ExportSheetGuide guide{*it, std::nullopt, std::nullopt};
        if (open && open->sessionID() == id) {
            guide.openTitle = open->guide().title;
            guide.openStepCount = open->guide().steps.size();
        }
        context.guides.push_back(std::move(guide));
    }
    context.defaults = &defaults_;
    // Storage the remote configuration does not offer is not offered here either.
    context.publishing =
        std::make_shared<PublisherPublishing>(app_->publisher(), app_->integrations(), offeredProviders(defaults_));
    context.openDocument = [this](const Uuid& id) -> GuideDocument* {
        GuideDocument* document = app_->document();
        return document && document->sessionID() == id ? document : nullptr;
    };
    context.alert = [this](const std::string& title, const std::string& message) {
        app_->setAlert(AppAlert::make(title, message));
    };
    auto* sheet = new ExportSheet(std::move(context),
                                  request->purpose == ExportPurpose::publish ? ExportSheetPurpose::publish
                                                                             : ExportSheetPurpose::exportFile,
                                  parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const Uuid id = request->id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (app_->exportRequest() && app_->exportRequest()->id == id)
            app_->setExportRequest(std::nullopt);
    });
    sheet->open();
}

void AppShell::presentHeaderDialog()
{
    if (app_->headerDialog() == HeaderDialog::integrations) {
        auto* dialog = new IntegrationsDialog(app_->integrations(), offeredProviders(defaults_), window("library"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::finished, this, [this] {
            if (app_ && app_->headerDialog() == HeaderDialog::integrations)
                app_->setHeaderDialog(std::nullopt);
        });
        dialog->open();
        return;
    }
    if (app_->headerDialog() != HeaderDialog::reportIssue)
        return;
    presentReportIssue(*app_, defaults_, window("library"), [this] {
        if (app_)
            app_->setHeaderDialog(std::nullopt);
    });
}

} // namespace quorva
