// The program's entry: one AppState over the real services, the tray icon
// and the window of the launch rule.

#include "platform/StatusNotifierItem.h"
#include "model/WorkPool.h"
#include "look/DesktopAppearance.h"
#include "app/AppShell.h"
#include "app/AppState.h"
#include "app/RecordingIndicator.h"
#include "capture/MenuBarExtra.h"
#include "app/MemoryPressureMonitor.h"
#include "app/ModelServices.h"
#include "look/SharedLook.h"
#include "app/SingleInstance.h"
#include "library/HomeModel.h"
#include "app/Trash.h"
#include "app/wiring/LinuxServices.h"
#include "document/GuideDocument.h"
#include "export/ExportOutput.h"
#include "export/PastePanel.h"
#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/Logger.h"
#include "model/PrivateFiles.h"
#include "model/SessionStore.h"
#include "model/UserDefaults.h"
#include "pins/DesktopPinFlow.h"
#include "pins/PinCoordinator.h"
#include "pins/Toast.h"
#include "platform/X11Clipboard.h"
#include "platform/X11HotKeyRegistrar.h"
#include "platform/X11PasteDesktop.h"
#include "app/PublishingWiring.h"
#include "platform/AccessibilityThread.h"
#include "platform/TerminationSignals.h"
#include "generation/ScreenReaderProcess.h"
#include "publish/GuidePublisher.h"
#include "publish/ShareGuidePDF.h"
#include "publish/SharePDFWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifndef QUORVA_VERSION
#define QUORVA_VERSION "?"
#endif

namespace {

// How long the end of the application waits for work still running.
constexpr int kQuitWorkWaitMs = 3000;

bool environmentFlag(const char* name)
{
    const char* value = std::getenv(name);
    return value && std::string(value) == "1";
}

// What is on screen, for the desktop check of the test scripts.
void writeStatus(const std::string& file, quorva::AppShell& shell, quorva::AppState& app)
{
    nlohmann::json status;
    for (const char* id : {"library", "setup", "pins"}) {
        QWidget* w = shell.window(id);
        nlohmann::json entry = {{"exists", w != nullptr}, {"visible", w && w->isVisible()}};
        if (w) {
            entry["width"] = w->width();
            entry["height"] = w->height();
            const QRect frame = w->frameGeometry();
            entry["frame"] = {frame.x(), frame.y(), frame.width(), frame.height()};
            entry["title"] = w->windowTitle().toStdString();
            entry["minimumWidth"] = w->minimumWidth();
            entry["minimumHeight"] = w->minimumHeight();
            // The tray menu's place when there is no tray.
            nlohmann::json menus = nlohmann::json::array();
            if (auto* main = qobject_cast<QMainWindow*>(w); main && main->menuWidget() && main->menuWidget()->isVisible())
                for (QAction* menu : main->menuBar()->actions())
                    menus.push_back(menu->text().toStdString());
            entry["menuBar"] = menus;
        }
        status["windows"][id] = entry;
    }
    nlohmann::json actions = nlohmann::json::array();
    if (shell.trayMenu())
        for (QAction* action : shell.trayMenu()->actions())
            if (!action->isSeparator())
                actions.push_back(action->text().toStdString());
    const QRect trayPlace = shell.trayIcon() ? shell.trayIcon()->geometry() : QRect();
    status["tray"] = {{"exists", shell.trayIcon() != nullptr},
                      {"visible", shell.trayIcon() && shell.trayIcon()->isVisible()},
                      {"available", shell.tray() && shell.tray()->trayAvailable()},
                      {"geometry", {trayPlace.x(), trayPlace.y(), trayPlace.width(), trayPlace.height()}},
                      {"systemTrayAvailable", QSystemTrayIcon::isSystemTrayAvailable()},
                      {"onBus", shell.tray() && shell.tray()->statusNotifierItem()
                                    && shell.tray()->statusNotifierItem()->registered()},
                      {"menu", actions}};
    status["hasFinishedSetup"] = app.hasFinishedSetup();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        status["screenArea"] = {area.x(), area.y(), area.width(), area.height()};
    }
    status["savedLibraryFrame"] = quorva::UserDefaults::standard().string("libraryWindowFrame").value_or("");
    status["sessions"] = app.sessions().size();
    nlohmann::json titles = nlohmann::json::array();
    for (const auto& session : app.sessions())
        titles.push_back(quorva::displayTitle(session));
    status["sessionTitles"] = titles;
    status["alert"] = app.alert() ? nlohmann::json{{"title", app.alert()->title}, {"message", app.alert()->message}}
                                  : nlohmann::json();
    nlohmann::json notices = nlohmann::json::array();
    for (const auto& notice : app.notices())
        notices.push_back({{"title", notice.title}, {"message", notice.message}});
    status["notices"] = notices;
    status["phase"] = app.phase().is(quorva::RecordingPhase::Kind::recording) ? "recording" : "other";
    if (auto* indicator = shell.recordingIndicator())
        status["indicator"] = {{"visible", indicator->isVisible()}, {"text", indicator->text().toStdString()}};
    // The whole screen, for the record of the desktop check.
    if (const char* shot = std::getenv("QUORVA_SCREENSHOT_FILE"))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            status["screenshot"] = screen->grabWindow(0).save(QString::fromUtf8(shot), "PNG");
    quorva::writeFileAtomically(file, status.dump(2));
}

// Where the windows stand now: unchanged over a second, the window
// manager has placed and decorated them.
std::string windowPlaces(quorva::AppShell& shell)
{
    std::string places;
    for (const char* id : {"library", "setup", "pins"}) {
        if (QWidget* w = shell.window(id)) {
            const QRect frame = w->frameGeometry();
            places += std::string(id) + (w->isVisible() ? " shown " : " hidden ") + std::to_string(frame.x()) + ","
                      + std::to_string(frame.y()) + "," + std::to_string(frame.width()) + ","
                      + std::to_string(frame.height()) + ";";
        }
    }
    return places;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace quorva;
    // Started again to read a recording's screens while it is recorded.
    if (argc == 2 && std::strcmp(argv[1], kReadScreensArgument) == 0)
        return runScreenReader();
    // The accessibility thread dispatches the default GLib context; Qt's main
    // loop must not (see AccessibilityThread).
    keepMainLoopOffDefaultContext();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorva");
    QApplication::setApplicationVersion(QUORVA_VERSION);
    QApplication::setOrganizationDomain("velmo.com");
    QApplication::setQuitOnLastWindowClosed(false); // the tray icon stays
    // Light or dark and whether anything moves follow the desktop, live.
    DesktopAppearance::instance().start(QDBusConnection::sessionBus());

    const Logger log("App");
    // A copy already runs in this session on this display: it shows its window instead.
    SingleInstance instance(SingleInstance::defaultName());
    if (instance.askRunningInstance()) {
        log.notice("Quorva already runs: its window was brought forward");
        return 0;
    }
    // What the user recorded and set, made by an older build or under a
    // looser mask, is readable by the user only from here on.
    PrivateFoldersSweep privateFolders({applicationSupportDirectory().value_or(temporaryDirectory()) / "Quorva",
                                        configurationDirectory(), cacheDirectory(), sharedPDFRoot()});
    // No network at all: neither the configuration document nor the models.
    const bool offline = environmentFlag("QUORVA_OFFLINE");
    UserDefaults& defaults = UserDefaults::standard();
    SessionStore store;
    QtAppRuntime runtime;

    AppShell shell(defaults);
    auto permissionPlatform = makeLinuxPermissionPlatform();
    auto recording = makeLinuxRecordingBackend(store, permissionPlatform);
    auto picker = makeRecordPicker([&shell] { return shell.window("library"); });
    auto merging = makeSessionMerging();
    auto permissions = makePermissionService(permissionPlatform, defaults);
    auto hotKeys = makeX11HotKeyService(defaults);
    auto generation = makeOnDeviceGeneration();
    auto polish = makePolishService();
    auto models = makeModelServices(defaults, !offline);
    auto caches = makePictureCaches();
    FreedesktopTrash trash(applicationSupportDirectory().value_or(temporaryDirectory()));

    // Pasting a guide into another application: Ctrl+V through XTest, the
    // clipboard with its request watch, Esc while pasting, the floating panel.
    X11PasteDesktop pasteDesktop;
    X11Clipboard pasteClipboard;
    X11HotKeyRegistrar escapeKey;
    PastePanel pastePanel([](QWidget* parent) { return new LogoLockup(20, parent); });

    AppDependencies deps;
    deps.defaults = &defaults;
    deps.store = store;
    deps.runtime = &runtime;
    deps.recording = recording.get();
    deps.picker = picker.get();
    deps.merging = merging.get();
    deps.permissions = permissions.get();
    deps.hotKeys = hotKeys.get();
    deps.generation = generation.get();
    deps.polish = polish.get();
    deps.models = models.get();
    deps.windows = &shell;
    deps.trash = &trash;
    deps.caches = caches.get();
    // The configuration server is a setting of the build; none is set for
    // this one, so nothing is fetched unless an address is given.
    if (const char* url = std::getenv("QUORVA_CONFIG_URL"); url && !offline) {
        deps.remoteBaseURL = url;
        deps.remoteFetcher =
            std::make_shared<CurlHttpFetcher>(runtime, environmentFlag("QUORVA_CONFIG_ALLOW_LOOPBACK_HTTP"));
    }
    deps.runningVersion = QUORVA_VERSION;
    deps.updater = std::make_shared<OffUpdaterBackend>();
    deps.idleSeconds = [] { return 0.0; };
    deps.showToast = [](const std::string& text, const std::string& symbol) { showToast(text, symbol); };
    deps.pinFlowDesktop = [](PinFlowEnvironment& env) { fillDesktopPinFlow(env); };
    deps.memoryPressure = std::make_unique<MemoryPressureMonitor>(runtime, &MemoryPressureMonitor::readProcPressure);
    deps.backgroundWork = [](std::function<void()> job) { runOnWorkPool(std::move(job)); };
    std::shared_ptr<DesktopHandoff> desktopHandoff = makeQtDesktopHandoff();
    deps.shareGuideAsPDF = [&defaults, desktopHandoff](GuideDocument& document,
                                                       std::function<void(const std::string&)> failed) {
        SharePDFWindow::start(document, defaults, desktopHandoff, std::move(failed));
    };
    deps.integrationAuthorizer = makeGoogleAuthorizer([&runtime, toast = deps.showToast](const std::string& message) {
        runtime.post([toast, message] {
            if (toast)
                toast(message, "exclamationmark.triangle");
        });
    });

    deps.pasteDesktop = &pasteDesktop;
    deps.pasteClipboard = &pasteClipboard;
    deps.escapeKey = &escapeKey;
    deps.pastePanel = &pastePanel;

    AppState app(std::move(deps));
    // Work folders of exports cut off by a crash or a kill go, off the main thread.
    runtime.background([] { removeDeadWorkFolders(); });
    shell.launch(app);
    // Later launches bring this copy's window forward (the setup while it is unfinished).
    if (!instance.listen([&app] { app.showLibrary(); }))
        log.error("Can't listen for later launches at {}", SingleInstance::defaultName().toStdString());
    // The last application in front, for pinning a guide to it.
    const auto activeApplication =
        makeActiveApplicationWatcher([&app](std::optional<std::string> bundleID) { app.noteFrontmostApp(bundleID); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            app.remoteConfig().noteActivated();
    });
    log.notice("Quorva started with {} recording(s) in {}", app.sessions().size(), store.root().string());

    if (const char* file = std::getenv("QUORVA_STATUS_FILE")) {
        const std::string path = file;
        const char* delay = std::getenv("QUORVA_STATUS_DELAY_MS");
        const int delayMs = delay ? std::max(0, std::atoi(delay)) : 2000;
        // Written once the windows have stood still for a second after the
        // delay (a busy window manager places and decorates them late), or
        // after half a minute whatever they do.
        QTimer::singleShot(delayMs, &app, [path, &shell, &app] {
            constexpr int kPollMs = 250;
            constexpr int kStillPolls = 4;
            constexpr int kMostPolls = 120;
            auto* poll = new QTimer(&app);
            auto last = std::make_shared<std::string>(windowPlaces(shell));
            auto still = std::make_shared<int>(0);
            auto polls = std::make_shared<int>(0);
            QObject::connect(poll, &QTimer::timeout, &app, [=, &shell, &app] {
                const std::string places = windowPlaces(shell);
                *still = places == *last ? *still + 1 : 0;
                *last = places;
                if (*still < kStillPolls && ++*polls < kMostPolls)
                    return;
                poll->stop();
                poll->deleteLater();
                writeStatus(path, shell, app);
                if (environmentFlag("QUORVA_QUIT_AFTER_STATUS"))
                    QApplication::quit();
            });
            poll->start(kPollMs);
        });
    }
    quitEventLoopOnTerminationSignals();
    const int result = QApplication::exec();
    // A recording going on (or still starting) is saved before the windows
    // go, the open guide is saved, and a paste under way gives the user's
    // clipboard back.
    app.finishRecordingForQuit();
    if (GuideDocument* document = app.document())
        document->save();
    app.pasteQueue().shutDown();
    shell.shutDown();
    // Work still running (a guide being generated or polished, pictures
    // being drawn) is not waited for long: what it writes is written whole
    // or not at all, and an interrupted guide is made again at the next start.
    if (!waitForWorkPool(kQuitWorkWaitMs)) {
        log.notice("Quitting with work unfinished");
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
