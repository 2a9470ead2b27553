#include "app/AppShell.h"

#include "app/AppState.h"
#include "app/ModelsMissingQuestion.h"
#include "capture/MenuBarExtra.h"
#include "document/GuideDocument.h"
#include "editor/EditorPlaceholder.h"
#include "export/PasteQueue.h"
#include "library/HomeView.h"
#include "model/UserDefaults.h"
#include "pins/PinStore.h"
#include "setup/SetupFlowView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QWindow>

#include <fmt/format.h>

namespace quorva {

namespace {

const char* const kFrameKey = "libraryWindowFrame";

std::string permissionWords(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted: return "allowed";
    case PermissionStatus::denied: return "refused";
    case PermissionStatus::notGranted: return "not allowed yet";
    }
    return {};
}

std::string permissionName(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording: return "Screen Recording";
    case PermissionKind::microphone: return "Microphone";
    case PermissionKind::inputMonitoring: return "Keyboard (Input Monitoring)";
    case PermissionKind::accessibility: return "Accessibility";
    }
    return {};
}

// The library window: its content follows AppState's route.
class LibraryWindow final : public QMainWindow {
public:
    LibraryWindow(AppState& app, AppShell& shell) : app_(app), shell_(shell)
    {
        setObjectName("library");
        setWindowTitle("Quorva");
        setMinimumSize(AppShell::kLibraryMinWidth, AppShell::kLibraryMinHeight);
        resize(AppShell::kLibraryWidth, AppShell::kLibraryHeight);
        stack_ = new QStackedWidget(this);
        setCentralWidget(stack_);
        HomeView::Model model;
        model.rows = [this] {
            std::vector<HomeRow> rows;
            for (const auto& s : app_.sessions()) {
                const auto status = app_.guideStatus(s.id);
                std::string statusText = status == GuideStatus::generating ? "Generating…"
                                         : status == GuideStatus::completed
                                             ? fmt::format("{} steps", s.stepCount.value_or(0))
                                             : "No guide yet";
                rows.push_back({s.id, s.guideTitle.value_or("Untitled recording"),
                                formatIsoDate(s.createdAt) + " · " + elapsedText(Date{}, Date{} + std::chrono::seconds(std::int64_t(s.duration))) + " · " + statusText});
            }
            return rows;
        };
        model.recordButtonText = [this] {
            if (auto elapsed = app_.elapsedText())
                return "Stop " + *elapsed;
            return std::string(app_.isBusy() ? "Working…" : "Record");
        };
        model.statusText = [this] {
            if (app_.generatingSessionID())
                return fmt::format("{} {}%", app_.generationMessage(), int(app_.generationProgress() * 100));
            if (app_.captureStatus())
                return *app_.captureStatus();
            if (app_.polishingSessionID())
                return std::string("Improving step text…");
            return std::string();
        };
        model.record = [this] { app_.toggleRecording(true); };
        model.open = [this](Uuid id) { app_.openGuide(id); };
        model.remove = [this](Uuid id) { app_.deleteGuides({id}); };
        model.exportGuide = [this](Uuid id) { app_.requestExport({id}); };
        model.rename = [this](Uuid id, std::string title) { app_.renameGuide(id, title); };
        home_ = new HomeView(std::move(model), stack_);
        stack_->addWidget(home_);
        refresh();
    }

    void refresh()
    {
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
                std::string title = "Recording not found";
                std::vector<std::string> steps;
                if (it != sessions.end()) {
                    title = it->guideTitle.value_or("Untitled recording");
                    if (auto* document = app_.document(); document && document->sessionID() == route.sessionID) {
                        title = document->guide().title;
                        for (const auto& step : document->guide().steps)
                            steps.push_back(step.title);
                    }
                }
                editor_ = new EditorPlaceholder(title, steps, [this] { app_.closeEditor(); }, stack_);
                stack_->addWidget(editor_);
            }
            stack_->setCurrentWidget(editor_);
        } else {
            stack_->setCurrentWidget(home_);
        }
        home_->refresh();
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
    }

private:
    AppState& app_;
    AppShell& shell_;
    QStackedWidget* stack_ = nullptr;
    HomeView* home_ = nullptr;
    QPointer<QWidget> editor_;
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
    tray_.reset();
    if (app_)
        app_->openWindowAction = nullptr;
    app_ = nullptr;
}

void AppShell::launch(AppState& app)
{
    app_ = &app;
    app.openWindowAction = [this](const std::string& id) { openWindow(id); };
    connect(&app, &AppState::changed, this, [this](AppState::Field field) { stateChanged(int(field)); });

    tray_ = std::make_unique<MenuBarExtra>();
    tray_->trayIcon()->setObjectName("trayIcon");
    tray_->menu()->setObjectName("trayMenu");
    connect(tray_.get(), &MenuBarExtra::toggleRecordingRequested, this, [this] { app_->toggleRecording(false); });
    connect(tray_.get(), &MenuBarExtra::openLibraryRequested, this, [this] { app_->showLibrary(); });
    connect(tray_.get(), &MenuBarExtra::quitRequested, this, [] { QApplication::quit(); });
    // A permission granted in the system settings since shows on the next opening.
    connect(tray_->menu(), &QMenu::aboutToShow, this, [this] {
        if (app_)
            app_->refreshPermissions();
    });
    // Most Linux trays open the menu on the other button only: a plain click
    // opens the library.
    connect(tray_->trayIcon(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && app_)
            app_->showLibrary();
    });
    refreshTray();
    tray_->show();

    openWindow(app.hasFinishedSetup() ? "library" : "setup");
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
        window = new LibraryWindow(*app_, *this);
        window->installEventFilter(this);
    } else if (identifier == "setup") {
        SetupFlowView::Model model;
        model.permissionLines = [this] {
            std::vector<std::pair<std::string, std::string>> lines;
            app_->refreshPermissions();
            for (const auto& [kind, status] : app_->permissions())
                lines.emplace_back(permissionName(kind), permissionWords(status));
            return lines;
        };
        model.downloadPercent = [this] { return app_->models().downloadPercent(); };
        model.finish = [this] {
            app_->finishSetup();
            app_->setRoute(AppRoute::home());
            app_->showLibrary();
            if (auto* setup = this->window("setup"))
                setup->close();
        };
        auto* view = new SetupFlowView(std::move(model));
        view->setObjectName("setup");
        view->setWindowTitle("Quorva Setup");
        view->setFixedSize(kSetupWidth, kSetupHeight);
        window = view;
    } else if (identifier == "pins") {
        auto* view = new PinnedGuidesView();
        view->setObjectName("pins");
        view->setWindowTitle("Pinned Guides");
        view->resize(kPinsWidth, kPinsHeight);
        window = view;
    } else {
        return nullptr;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_[identifier] = window;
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
    QWidget* w = window(identifier);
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
    if (!w || w->isFullScreen())
        return;
    if (w->isMinimized())
        w->showNormal();
    QScreen* main = QGuiApplication::primaryScreen();
    if (!main)
        return;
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
    if (!w || w->isFullScreen() || w->isMinimized() || !w->isVisible())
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

bool AppShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window("library")) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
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

bool AppShell::confirmRecordWhileDownloading(int percent)
{
    const bool downloading = app_ && (app_->models().speechBusy() || app_->models().languageBusy());
    const ModelsMissingQuestion question = modelsMissingQuestion(downloading, percent);
    QMessageBox box(QMessageBox::Information, "Quorva", QString::fromStdString(question.message));
    box.setInformativeText(QString::fromStdString(question.informativeText));
    box.addButton(QString::fromStdString(question.waitButton), QMessageBox::RejectRole);
    QPushButton* now = box.addButton(QString::fromStdString(question.recordButton), QMessageBox::AcceptRole);
    box.exec();
    return box.clickedButton() == now;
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
    auto* sheet = new ExportSheet(int(request->sessionIDs.size()),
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
    if (app_->headerDialog() != HeaderDialog::reportIssue)
        return;
    auto* box = new QMessageBox(QMessageBox::Information, "Report an issue",
                                "Reporting an issue from Quorva isn't available in this version yet.",
                                QMessageBox::Close, window("library"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] { app_->setHeaderDialog(std::nullopt); });
    box->open();
}

} // namespace quorva
