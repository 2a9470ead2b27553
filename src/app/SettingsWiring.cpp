#include "app/SettingsWiring.h"

#include "app/AppState.h"
#include "capture/Permissions.h"
#include "model/PrivateField.h"
#include "model/UserDefaults.h"
#include "publish/GoogleAuthorizer.h"
#include "publish/GuidePublisher.h"
#include "publish/IntegrationStore.h"
#include "setup/IssueReport.h"
#include "setup/MakerService.h"
#include "setup/ReportIssueDialog.h"
#include "setup/SettingsView.h"
#include "setup/SetupWindow.h"
#include "setup/ShortcutSheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace quorva {

namespace {

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Only https pages and mail addresses are handed to the desktop.
void openAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "mailto"))
        return;
    // A mail address goes alone: nothing (an attachment, more recipients) rides along.
    if (url.scheme() == "mailto" &&
        (url.hasQuery() || url.hasFragment() || !isPlainEmailAddress(url.path().toStdString())))
        return;
    QDesktopServices::openUrl(url);
}

std::string versionText()
{
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    return settingsVersionText(version.empty() ? std::nullopt : std::optional<std::string>(version), std::nullopt);
}

} // namespace

QWidget* makeSetupWindow(AppState& app, UserDefaults& defaults, std::function<void()> finish)
{
    SetupFlow::Host host;
    AppState* state = &app;
    UserDefaults* store = &defaults;
    host.hasFinishedSetup = [state] { return state->hasFinishedSetup(); };
    host.permission = [state](PermissionKind kind) {
        const auto it = state->permissions().find(kind);
        return it == state->permissions().end() ? PermissionStatus::notGranted : it->second;
    };
    host.readStep = [store] { return store->string(settings::setupStep); };
    host.writeStep = [store](const std::string& id) { store->setString(settings::setupStep, id); };
    host.requestPermission = [state](PermissionKind kind) { state->requestPermission(kind); };
    host.relaunch = [store] {
        // Forgets the stamp, starts this program again through fork/exec once it ended, and quits.
        Relauncher(*store).relaunchNow();
        QApplication::quit();
    };
    host.finish = std::move(finish);
    host.resources = [state] { return state->models().resources(); };
    host.now = &wallSeconds;
    host.recordingShortcut = [state] { return state->shortcut(); };
    host.trayShown = [state] { return state->trayShown(); };
    SetupWindow::Services services;
    services.refreshPermissions = [state] { state->refreshPermissionsInBackground(); };
    services.speechBusy = [state] { return state->models().speechBusy(); };
    services.ensureModels = [state] { state->models().ensureModels(); };
    return new SetupWindow(std::move(host), std::move(services));
}

SettingsView* makeSettingsView(AppState& app, UserDefaults& defaults, QWidget* parent, std::function<void()> close)
{
    AppState* state = &app;
    UserDefaults* store = &defaults;
    SettingsView::Model model;
    model.hasConnection = [state] {
        for (const auto& [provider, connection] : state->integrations().connections())
            if (connection.kind == IntegrationConnection::Kind::connected)
                return true;
        return false;
    };
    model.hidesSignIn = [store] { return hideSignInDetails(*store); };
    model.setHidesSignIn = [store](bool on) { store->setBool(settings::hideSignInDetails, on); };
    // The cards are the integrations store's state and act through it.
    model.card = [state](IntegrationProvider provider) {
        const IntegrationStore& integrations = state->integrations();
        return cloudCardContent(provider, integrations, integrations.signInUnavailableReason());
    };
    model.connect = [state](IntegrationProvider provider) { state->integrations().connect(provider); };
    model.cancel = [state](IntegrationProvider provider) { state->integrations().cancel(provider); };
    model.disconnect = [state](IntegrationProvider provider) { state->integrations().disconnect(provider); };
    model.openFolder = [state](IntegrationProvider provider) {
        const auto folder = state->integrations().storageFolder(provider);
        if (folder && folder->webURL && isOpenableFolderAddress(*folder->webURL))
            openAddress(*folder->webURL);
    };
    model.versionText = &versionText;
    model.updatesUnavailableReason = [state] {
        UpdateController* updates = state->updates();
        return updatesUnavailableReason(updates != nullptr, updates && updates->isRunning(),
                                        updates && updates->hasWaitingUpdate(), state->isIdle());
    };
    model.checkForUpdates = [state] {
        if (UpdateController* updates = state->updates()) {
            if (updates->hasWaitingUpdate())
                updates->installIfSafe(true);
            else
                updates->checkForUpdatesByUser();
        }
    };
    model.openAddress = &openAddress;
    model.links = MakerLinks::load(defaults);
    model.close = std::move(close);
    auto holder = std::make_shared<QPointer<QWidget>>();
    model.showShortcuts = [state, holder] { presentShortcutSheet(*state, *holder ? (*holder)->window() : nullptr); };
    model.showSetup = [state] { state->showSetup(); };
    model.reportIssue = [state] { state->setHeaderDialog(HeaderDialog::reportIssue); };
    auto* view = new SettingsView(std::move(model), parent);
    *holder = view;
    // Sign-ins and storage checks end later: the page follows the store.
    QPointer<SettingsView> guard(view);
    const int observer = state->integrations().addObserver([guard] {
        if (guard)
            QTimer::singleShot(0, guard.data(), [guard] {
                if (guard)
                    guard->refresh();
            });
    });
    QObject::connect(view, &QObject::destroyed, [state, observer] { state->integrations().removeObserver(observer); });
    return view;
}

void presentShortcutSheet(AppState& app, QWidget* parent)
{
    AppState* state = &app;
    ShortcutSheet::Model model;
    model.current = [state](ShortcutKind kind) {
        return kind == ShortcutKind::paste ? state->pasteShortcut() : state->shortcut();
    };
    model.setShortcut = [state](ShortcutKind kind, const Shortcut& shortcut) {
        return state->setShortcut(shortcut, kind == ShortcutKind::paste);
    };
    model.suspendHotKeys = [state](bool suspend) { state->suspendHotKeys(suspend); };
    model.trayShown = [state] { return state->trayShown(); };
    auto* sheet = new ShortcutSheet(std::move(model), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

void presentReportIssue(AppState& app, UserDefaults& defaults, QWidget* parent, std::function<void()> closed)
{
    ReportIssueDialog::Model model;
    // The form starts with the name and e-mail of the saved Google account.
    if (auto google = std::dynamic_pointer_cast<GoogleAuthorizer>(app.integrations().authorizerPointer())) {
        // The account is read from the keyring, which may not answer: the
        // window opens empty after a second rather than wait for it.
        model.savedAccount = [google]() -> std::optional<std::pair<std::string, std::string>> {
            using Account = std::optional<std::pair<std::string, std::string>>;
            auto answer = std::make_shared<std::promise<Account>>();
            std::future<Account> reply = answer->get_future();
            std::thread([google, answer] {
                Account result;
                if (const auto account = google->savedAccount())
                    result = std::make_pair(account->first.value_or(""), account->second.value_or(""));
                answer->set_value(std::move(result));
            }).detach();
            if (reply.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
                return std::nullopt;
            return reply.get();
        };
    }
    model.service = MakerServiceSettings::load(defaults);
    const char* loopback = std::getenv("QUORVA_SERVICE_ALLOW_LOOPBACK_HTTP");
    model.service.allowLoopbackHttpForTests = loopback && std::string(loopback) == "1";
    model.links = MakerLinks::load(defaults);
    model.appVersion = appVersionText(QCoreApplication::applicationVersion().toStdString(), std::nullopt);
    model.systemVersion = systemVersionText();
    model.now = &wallSeconds;
    model.openAddress = &openAddress;
    auto* dialog = new ReportIssueDialog(std::move(model), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [closed] {
        if (closed)
            closed();
    });
    dialog->open();
}

} // namespace quorva
