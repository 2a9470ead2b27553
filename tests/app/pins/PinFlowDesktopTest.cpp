// Pin a Guide on a real X session (run inside /work/wt/desktop-run or
// scripts/test: Xvfb, a window manager, a session bus with the AT-SPI bus):
// the flow started through AppState over a small Qt window and over a page
// in Chromium, driven with xdotool, checked by screenshots and in
// pins.json; over a page in Firefox ESR and over a GTK dialog in a real
// sandbox likewise; and the pick grab released on every path.

#include "../AppFakes.h"

#include "app/AppRuntime.h"
#include "model/AtomicFile.h"
#include "model/Guide.h"
#include "model/SharedJsonCoders.h"
#include "pins/DesktopPinFlow.h"
#include "pins/GuideSearchPanel.h"
#include "pins/LocalGuidePinRepository.h"
#include "pins/PinCoordinator.h"
#include "pins/Toast.h"
#include "platform/AtspiAccessibility.h"
#include "platform/SandboxedApps.h"
#include "platform/X11SelectionGrab.h"
#include "platform/X11Windows.h"
#include "support/BubblewrapSandbox.h"
#include "support/ChromiumPage.h"
#include "support/FirefoxProfile.h"
#include "support/LocalPageServer.h"
#include "support/TempDir.h"
#include "support/Xdotool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "XGrabProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace quorva::test {
namespace {

bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

void pump(int ms)
{
    waitFor([] { return false; }, ms);
}

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return false;

    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The test's windows go on answering while xdotool works.
bool xdotool(const QStringList& arguments, QString* output = nullptr)
{
    return runXdotoolServingEvents(arguments, output);
}

// Moves the pointer and waits until it got there.
bool movePointer(int x, int y)
{
    return xdotool({"mousemove", "--sync", QString::number(x), QString::number(y)});
}

// Where a window stands (xdotool's box of it); all 0 when it can't tell.
QRect windowBox(const QString& id)
{
    QString geometry;
    xdotool({"getwindowgeometry", "--shell", id}, &geometry);
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString& line : geometry.split('\n')) {
        if (line.startsWith("X="))
            x = line.mid(2).toInt();
        if (line.startsWith("Y="))
            y = line.mid(2).toInt();
        if (line.startsWith("WIDTH="))
            width = line.mid(6).toInt();
        if (line.startsWith("HEIGHT="))
            height = line.mid(7).toInt();
    }
    return QRect(x, y, width, height);
}

QString screenshot(const QString& name)
{
    const QString path = QString("%1/%2.png").arg(QUORVA_PIN_SCREENSHOTS, name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    return path;
}

class PinFlowDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run inside desktop-run)";
        if (!accessibilityBusReachable(2.0))
            GTEST_SKIP() << "needs the accessibility bus (run inside desktop-run)";
        // A pins file of this test's own, so that runs never see each other's pins.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir.path() / "data").string()));
        harness = std::make_unique<AppHarness>(dir.path());
        harness->runtimeOverride = &runtime;
        harness->pinFlowDesktop = [](PinFlowEnvironment& env) { fillDesktopPinFlow(env); };
        harness->showToast = [this](const std::string& text, const std::string& symbol) {
            toasts.push_back(text);
            showToast(text, symbol);
        };
        guideID = Uuid::random();
        writeRecording(harness->store, guideID);
        Guide guide;
        guide.recordingID = guideID;
        guide.title = "Submit an expense report";
        guide.steps.resize(2);
        guide.steps[0].title = "Open the form";
        guide.steps[1].title = "Click Save draft";
        sharedJSONEncoder().write(guide, harness->store.folderFor(guideID) / "guide.json");
        Uuid other = Uuid::random();
        writeRecording(harness->store, other);
        Guide second;
        second.recordingID = other;
        second.title = "Change the password";
        sharedJSONEncoder().write(second, harness->store.folderFor(other) / "guide.json");
        app = harness->make();
    }

    void TearDown() override
    {
        app.reset();
        for (QProcess* p : processes) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
            delete p;
        }
        pump(100);
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", savedDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QProcess* start(const QString& program, const QStringList& arguments, QProcessEnvironment env)
    {
        auto* process = new QProcess;
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        processes.push_back(process);
        return process;
    }

    std::string pinsFile() const { return (LocalGuidePinRepository::defaultFolder() / "pins.json").string(); }

    // The pins on one page (the file also holds those of the other tests).
    std::vector<GuidePin> pinsAt(const std::string& normalizedURL) const
    {
        std::vector<GuidePin> pins;
        for (const GuidePin& pin : decodePinsFile(readFile(pinsFile())).pins)
            if (pin.page.normalizedURL == normalizedURL)
                pins.push_back(pin);
        return pins;
    }

    PinCoordinator::Phase phase() { return app->pinCoordinator().phase(); }

    // Types in the picker's search field and picks with Return.
    void pickGuideByTyping(const QString& text)
    {
        GuideSearchPanel* panel = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<GuideSearchPanel*>(w); p && p->isVisible())
                    panel = p;
            return panel != nullptr;
        }, 60000)) << "the guide picker did not open";
        ASSERT_TRUE(waitFor([&] { return panel->list()->count() > 0; }, 60000)) << "no guides listed";
        // No --sync: xdotool waits for good when the window is active already.
        xdotool({"windowactivate", QString::number(panel->winId())});
        panel->activateWindow();
        panel->searchField()->setFocus();
        ASSERT_TRUE(waitFor([&] { return panel->isActiveWindow(); }, 60000)) << "the picker did not get the keyboard";
        pump(300);
        ASSERT_TRUE(xdotool({"type", "--delay", "40", text}));
        ASSERT_TRUE(waitFor([&] { return panel->searchField()->text() == text; }, 60000))
            << "typed text did not reach the search field: " << panel->searchField()->text().toStdString();
        pump(200);
        ASSERT_EQ(panel->list()->count(), 1);
        screenshot("pin-picker");
        ASSERT_TRUE(xdotool({"key", "Return"}));
    }

    TempDir dir;
    QByteArray savedDataHome;
    bool hadDataHome = false;
    QtAppRuntime runtime;
    std::unique_ptr<AppHarness> harness;
    std::unique_ptr<AppState> app;
    Uuid guideID;
    std::vector<QProcess*> processes;
    std::vector<std::string> toasts;
};

TEST_F(PinFlowDesktop, PinsAButtonOfAQtApplication)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess* window = start(QUORVA_INPUT_TEST_WINDOW, {}, env);
    ASSERT_TRUE(waitFor([&] { return window->canReadLine(); }, 60000)) << "the test window did not start";
    ASSERT_EQ(window->readLine().trimmed(), "ready");
    QString id;
    ASSERT_TRUE(xdotool({"search", "--sync", "--name", "Input test window"}, &id));
    id = id.trimmed().split('\n').first();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", id}));
    pump(300);

    app->startPinning();
    ASSERT_EQ(phase(), PinCoordinator::Phase::selecting)
        << (app->alert() ? app->alert()->title + ": " + app->alert()->message : std::string("no alert"));
    EXPECT_FALSE(anotherClientCanGrab()) << "the pick holds the pointer";

    // Hover the "Save draft" button (20,20 160x40 in the unmanaged window at the origin).
    ASSERT_TRUE(movePointer(100, 40));
    ASSERT_TRUE(waitFor([&] { return app->pinCoordinator().overlayModel().label.has_value(); }, 60000))
        << "no hover highlight";
    EXPECT_EQ(*app->pinCoordinator().overlayModel().label, "button “Save draft”");
    EXPECT_EQ(app->pinCoordinator().overlayModel().highlight, QRect(20, 20, 160, 40));
    pump(300);
    const QImage shot = QImage(screenshot("pin-overlay-qt"));
    // The orange outline is drawn just outside the button.
    const QColor orange(0xff, 0x95, 0x00);
    EXPECT_EQ(shot.pixelColor(100, 18), orange);
    EXPECT_EQ(shot.pixelColor(18, 40), orange);

    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::searching; }, 60000))
        << (app->alert() ? app->alert()->message : std::string("still reading"));
    EXPECT_TRUE(anotherClientCanGrab()) << "the grab is released once the element is read";
    pickGuideByTyping("expense");
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::idle; }, 60000));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], "Pinned “Submit an expense report” to button “Save draft”");

    const auto contents = decodePinsFile(readFile(pinsFile()));
    ASSERT_EQ(contents.pins.size(), 1u);
    const GuidePin& pin = contents.pins[0];
    EXPECT_EQ(pin.guide.sessionID, guideID);
    EXPECT_EQ(pin.element.role, "AXButton");
    EXPECT_EQ(pin.element.name, "Save draft");
    EXPECT_EQ(pin.element.ordinal, 1);
    EXPECT_EQ(pin.element.sameNameCount, 1);
    EXPECT_EQ(pin.strength, PinStrength::strong);
    ASSERT_TRUE(pin.app);
    EXPECT_EQ(pin.app->root, PinRootKind::window);
    EXPECT_EQ(pin.app->windowTitle, "Input test window");
    EXPECT_EQ(pin.page.normalizedURL, "app:" + pin.app->bundleID);
    EXPECT_EQ(pin.page.match.scope, URLMatchScope::site);
    EXPECT_TRUE(anotherClientCanGrab());
}

// The process whose command line begins with `program` and that runs in
// the sandbox of `appID`; none when there is none.
std::optional<std::int64_t> sandboxProcess(const std::string& program, const std::string& appID)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string first;
        std::getline(cmdline, first, '\0');
        const std::int64_t pid = std::strtoll(name.c_str(), nullptr, 10);
        if (first == program && flatpakAppID(pid) == appID)
            return pid;
    }
    return std::nullopt;
}

// A GTK dialog run in a real sandbox with bubblewrap, as Flatpak runs an
// application: its window claims the pid it has inside its sandbox, and
// its accessibility connection comes through a proxy in a sandbox of its
// own, as Flatpak's does, so that the accessibility bus knows the
// application by the proxy's process. What ties the window to its
// accessibility tree, and names its pins, is the sandboxes' application id.
TEST_F(PinFlowDesktop, PinsAButtonOfASandboxedApplication)
{
    const QString proxyProgram = QStandardPaths::findExecutable("xdg-dbus-proxy");
    const QString dialogProgram = QStandardPaths::findExecutable("zenity");
    if (!test::hasBubblewrap() || proxyProgram.isEmpty() || dialogProgram.isEmpty())
        GTEST_SKIP() << "bwrap, xdg-dbus-proxy or zenity is not installed (scripts/setup installs them)";
    const std::string appID = "org.example.SandboxedQuestion";
    const std::string bus = accessibilityBusAddress(5.0, true);
    ASSERT_FALSE(bus.empty()) << "no accessibility bus";
    const std::filesystem::path proxySocket = dir.path() / "sandbox" / "a11y-bus";
    const QStringList proxy = test::flatpakStyleSandbox(
        dir.path() / "sandbox", appID, proxyProgram, {QString::fromStdString(bus), QString::fromStdString(proxySocket.string())});
    QProcess* carrierProcess = start(proxy.front(), proxy.mid(1), QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(proxySocket); }, 60000)) << "the proxy did not start";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AT_SPI_BUS_ADDRESS", "unix:path=" + QString::fromStdString(proxySocket.string()));
    env.remove("NO_AT_BRIDGE");
    const QStringList sandbox = test::flatpakStyleSandbox(
        dir.path() / "sandbox", appID, dialogProgram,
        {"--question", "--title", "Sandboxed question", "--text", "Pin a guide to this question?"});
    QProcess* dialog = start(sandbox.front(), sandbox.mid(1), env);
    QString id;
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Sandboxed question$"}, &id); }, 60000))
        << "the sandboxed dialog did not show; it said: " << dialog->readAllStandardError().toStdString();
    id = id.trimmed().split('\n').first();

    // GTK in a sandbox with a numbering of its own claims no pid for its
    // window (or one of that numbering): the window system's own record of
    // its client is the real process, whose root is the sandbox's.
    X11Windows windows;
    QString claimed;
    if (xdotool({"getwindowpid", id}, &claimed)) {
        EXPECT_NE(claimed.trimmed().toLongLong(), windows.clientProcessOf(id.toUInt()).value_or(0));
    }
    const auto client = windows.clientProcessOf(id.toUInt());
    ASSERT_TRUE(client);
    EXPECT_EQ(flatpakAppID(*client), appID) << "read through the sandbox's own root";
    const QRect box = windowBox(id);
    const auto hit = windows.windowAt(box.center().x(), box.center().y());
    ASSERT_TRUE(hit) << "the window under the point has no process";
    EXPECT_EQ(hit->processID, *client);
    EXPECT_EQ(windows.application(*client).bundleID, appID);
    // The proxy, a process of another sandbox of the application, stands
    // for the same application; this test's process does not.
    const auto carrier = sandboxProcess(proxyProgram.toStdString(), appID);
    ASSERT_TRUE(carrier) << "the proxy runs in no sandbox of the application";
    EXPECT_NE(*carrier, *client);
    EXPECT_TRUE(ApplicationMatch(*client).matches(*carrier));
    EXPECT_FALSE(ApplicationMatch(*client).matches(::getpid()));
    EXPECT_FALSE(ApplicationMatch(::getpid()).matches(*client));

    ASSERT_TRUE(xdotool({"windowactivate", id}));
    pump(500);
    app->startPinning();
    ASSERT_EQ(phase(), PinCoordinator::Phase::selecting)
        << (app->alert() ? app->alert()->title + ": " + app->alert()->message : std::string("no alert"));
    const auto& model = app->pinCoordinator().overlayModel();
    EXPECT_EQ(model.message, "Select an element in " + appID + " to pin a guide");
    // The dialog's buttons stand along its bottom edge: the pointer goes
    // along it, right to left, as a person's eye does.
    bool found = false;
    for (int dy = 12; dy <= 60 && !found; dy += 12)
        for (int dx = 20; dx <= box.width() / 2 && !found; dx += 20) {
            ASSERT_TRUE(movePointer(box.right() + 1 - dx, box.bottom() + 1 - dy));
            found = waitFor([&] { return model.label == "button “Yes”"; }, 1500);
        }
    if (!found)
        screenshot("pin-overlay-sandboxed-failed");
    ASSERT_TRUE(found) << "no hover highlight over the dialog's button; label: " << model.label.value_or("none")
                       << "; the proxy said: " << carrierProcess->readAllStandardError().toStdString();
    ASSERT_TRUE(model.highlight);
    const QRect button = *model.highlight;
    ASSERT_TRUE(movePointer(button.center().x(), button.center().y()));
    ASSERT_TRUE(waitFor([&] { return model.label == "button “Yes”"; }, 60000));
    pump(300);
    screenshot("pin-overlay-sandboxed");
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::searching; }, 60000))
        << (app->alert() ? app->alert()->message : std::string("still reading"));
    pickGuideByTyping("expense");
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::idle; }, 60000));

    std::vector<GuidePin> pins;
    for (const GuidePin& pin : decodePinsFile(readFile(pinsFile())).pins)
        if (pin.app && pin.app->bundleID == appID)
            pins.push_back(pin);
    ASSERT_EQ(pins.size(), 1u) << "the pin is the sandboxed application's";
    EXPECT_EQ(pins[0].page.normalizedURL, "app:" + appID);
    EXPECT_EQ(pins[0].page.match, (URLMatch{URLMatchScope::site, "app:" + appID}));
    EXPECT_EQ(pins[0].element.role, "AXButton");
    EXPECT_EQ(pins[0].element.name, "Yes");
    EXPECT_EQ(pins[0].app->windowTitle, "Sandboxed question");
    EXPECT_TRUE(anotherClientCanGrab());
}

// Chromium with its accessibility switched on, on a page served here: a
// button placed outside its parents' boxes (which Chromium's quick answer
// for a point misses), pinned through the whole flow; then the page's own
// background, where every walk must stop at the page.
TEST_F(PinFlowDesktop, PinsAButtonOnAChromiumPage)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    // The page, served on 127.0.0.1 by the test itself.
    const QByteArray html =
        "<!doctype html><html><head><meta charset='utf-8'><title>New expense</title></head>"
        "<body style='margin:0'><main><h1>Expense</h1><form><label>Amount <input id='amount' "
        "placeholder='0.00'></label><button id='submit-expense' class='btn primary-action' type='button' "
        "style='position:absolute;left:40px;top:200px;width:200px;height:60px'>Submit expense</button>"
        "</form></main></body></html>";
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, html] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, html] {
                if (!socket->canReadLine())
                    return;
                const QList<QByteArray> request = socket->readLine().split(' ');
                const bool page = request.size() >= 2 && request[0] == "GET" && request[1].startsWith("/expenses/new/");
                const QByteArray body = page ? html : QByteArray("not found");
                socket->write((page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                              + QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Length: ")
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    const quint16 port = server.serverPort();
    const QString url = QString("http://127.0.0.1:%1/expenses/new/?draft=1#top").arg(port);
    TempDir profile;
    // Assistive technologies on, as a screen reader would turn them on.
    run("dbus-send", {"--session", "--type=method_call", "--dest=org.a11y.Bus", "/org/a11y/bus",
                      "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                      "variant:boolean:true"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ACCESSIBILITY_ENABLED", "1");
    start(chromium, chromiumPageArguments(QString::fromStdString(profile.path().string()), url), env);
    QString id;
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--name", "New expense"}, &id); }, 60000))
        << "chromium did not show the page";
    id = id.trimmed().split('\n').first();
    xdotool({"windowactivate", id});
    pump(3000); // the page's accessibility tree

    app->startPinning();
    ASSERT_EQ(phase(), PinCoordinator::Phase::selecting)
        << (app->alert() ? app->alert()->title + ": " + app->alert()->message : std::string("no alert"));
    const QRect window = windowBox(id);
    const int x = window.x(), y = window.y();
    const auto& model = app->pinCoordinator().overlayModel();
    // The button sits at 40,200 in the page; the page starts below the
    // browser's toolbar (and an info bar), so the pointer walks down to it.
    bool found = false;
    for (int dy = 0; dy <= 260 && !found; dy += 20) {
        xdotool({"mousemove", QString::number(x + 140), QString::number(y + 230 + dy)});
        found = waitFor([&] { return model.label && model.label->find("Submit expense") != std::string::npos; }, 4000);
    }
    if (!found)
        screenshot("pin-overlay-chromium-failed");
    ASSERT_TRUE(found) << "no hover highlight over the page's button; label: " << model.label.value_or("none")
                       << "; prompt: " << model.message;
    EXPECT_EQ(*model.label, "button “Submit expense”");
    ASSERT_TRUE(model.highlight);
    const QRect button = *model.highlight;
    EXPECT_EQ(button.size(), QSize(200, 60)) << "the outline follows the button's own box";
    pump(300);
    const QImage shot = QImage(screenshot("pin-overlay-chromium"));
    // The orange outline just outside the button, and the name tag above it.
    const QColor accent(0xff, 0x95, 0x00);
    EXPECT_EQ(shot.pixelColor(button.center().x(), button.top() - 2), accent);
    EXPECT_EQ(shot.pixelColor(button.left() - 2, button.center().y()), accent);
    EXPECT_EQ(shot.pixelColor(button.right() + 2, button.center().y()), accent);
    EXPECT_EQ(shot.pixelColor(button.left(), button.top() - 12), accent) << "the name tag";
    EXPECT_NE(shot.pixelColor(button.center()), accent) << "the button itself stays visible";

    // The name tag lets clicks through, and the look-up looks through it too:
    // over the tag the page below is found, not nothing.
    ASSERT_TRUE(movePointer(button.left() + 4, button.top() - 10));
    EXPECT_TRUE(waitFor([&] { return model.label && model.label->find("New expense") != std::string::npos; }, 60000))
        << "under the name tag: " << model.label.value_or("none");
    ASSERT_TRUE(movePointer(button.center().x(), button.center().y()));
    ASSERT_TRUE(waitFor([&] { return model.label == "button “Submit expense”"; }, 60000))
        << "back on the button: " << model.label.value_or("none");

    // The pick: where the pointer rests, inside the button.
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::searching; }, 60000))
        << (app->alert() ? app->alert()->message : std::string("still reading"));
    EXPECT_TRUE(anotherClientCanGrab()) << "the grab is released once the element is read";
    pickGuideByTyping("expense");
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::idle; }, 60000));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], "Pinned “Submit an expense report” to button “Submit expense”");

    const std::string address = QString("127.0.0.1:%1/expenses/new").arg(port).toStdString();
    {
        const auto pins = pinsAt(address);
        ASSERT_EQ(pins.size(), 1u);
        const GuidePin& pin = pins[0];
        EXPECT_EQ(pin.guide.sessionID, guideID);
        EXPECT_EQ(pin.guide.titleAtPinTime, "Submit an expense report");
        EXPECT_FALSE(pin.app);
        EXPECT_EQ(pin.page.domain, "127.0.0.1");
        EXPECT_EQ(pin.page.normalizedURL, address) << "no scheme, query or fragment, no trailing slash";
        EXPECT_EQ(pin.page.match, (URLMatch{URLMatchScope::page, address}));
        EXPECT_EQ(pin.page.browserName, "Chromium");
        EXPECT_EQ(pin.page.pageTitle, "New expense");
        EXPECT_EQ(pin.element.role, "AXButton");
        EXPECT_EQ(pin.element.name, "Submit expense");
        EXPECT_EQ(pin.element.reportedDOMIdentifier, "submit-expense");
        EXPECT_EQ(pin.element.domIdentifier, "submit-expense");
        EXPECT_EQ(pin.element.landmark, "main");
        EXPECT_EQ(pin.element.ordinal, 1);
        EXPECT_EQ(pin.element.sameNameCount, 1);
        ASSERT_TRUE(pin.element.axPath);
        ASSERT_FALSE(pin.element.axPath->empty());
        EXPECT_EQ(pin.element.axPath->back().role, "AXButton");
        EXPECT_EQ(pin.element.axPath->back().name, "Submit expense");
        EXPECT_EQ(pin.element.axPathBrowser, "chromium");
        EXPECT_EQ(pin.strength, PinStrength::strong);
        ASSERT_TRUE(pin.placement);
        EXPECT_DOUBLE_EQ(pin.placement->rect.width * pin.placement->viewportWidth, 200.0);
        EXPECT_EQ(pin.revision, 1);
        EXPECT_EQ(pin.schemaVersion, 2);
    }
    EXPECT_TRUE(anotherClientCanGrab());

    // The page's own background: the page itself is picked, and nothing of
    // the browser's interface above it ends up in the pin.
    app->startPinning();
    ASSERT_EQ(phase(), PinCoordinator::Phase::selecting);
    const QPoint background(x + 600, y + 600);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(background.x()), QString::number(background.y())}));
    ASSERT_TRUE(waitFor([&] { return model.label && model.label->find("New expense") != std::string::npos; }, 60000))
        << "no hover highlight over the page; label: " << model.label.value_or("none");
    ASSERT_TRUE(model.highlight);
    EXPECT_TRUE(model.highlight->contains(background));
    EXPECT_GT(model.highlight->top(), y + 60) << "the page, not the window with its toolbar";
    pump(300);
    screenshot("pin-overlay-chromium-page");
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::searching; }, 60000))
        << (app->alert() ? app->alert()->message : std::string("still reading"));
    pickGuideByTyping("password");
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::idle; }, 60000));
    const auto pins = pinsAt(address);
    ASSERT_EQ(pins.size(), 2u);
    const auto page = std::find_if(pins.begin(), pins.end(),
                                   [](const GuidePin& p) { return p.guide.titleAtPinTime == "Change the password"; });
    ASSERT_NE(page, pins.end());
    EXPECT_EQ(page->element.role, "AXWebArea");
    EXPECT_FALSE(page->element.landmark);
    ASSERT_TRUE(page->element.axPath);
    EXPECT_TRUE(page->element.axPath->empty()) << "the path stops at the page";
    ASSERT_TRUE(page->placement);
    EXPECT_DOUBLE_EQ(page->placement->rect.x, 0.0);
    EXPECT_DOUBLE_EQ(page->placement->rect.width, 1.0);
    EXPECT_TRUE(anotherClientCanGrab());
}

// Firefox ESR, Debian's own browser, in a profile that asks nothing, on a
// page served here: the button is pinned through the whole flow as on any
// other browser, with its element's identity and the page's address.
TEST_F(PinFlowDesktop, PinsAButtonOnAFirefoxPage)
{
    if (QStandardPaths::findExecutable("firefox-esr").isEmpty())
        GTEST_SKIP() << "firefox-esr is not installed (scripts/setup installs it)";
    LocalPageServer server("<!doctype html><html><head><meta charset='utf-8'><title>New expense</title></head>"
                           "<body style='margin:0'><main><h1>Expense</h1><button id='submit-expense' "
                           "class='btn primary-action' type='button' style='position:absolute;left:40px;top:200px;"
                           "width:200px;height:60px'>Submit expense</button></main></body></html>");
    ASSERT_GT(server.port(), 0);
    TempDir home;
    const QString profile = QString::fromStdString((home.path() / "profile").string());
    ASSERT_TRUE(writeQuietFirefoxProfile(profile));
    // Assistive technologies on, as a screen reader would turn them on.
    run("dbus-send", {"--session", "--type=method_call", "--dest=org.a11y.Bus", "/org/a11y/bus",
                      "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                      "variant:boolean:true"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.path().string()));
    env.insert("GNOME_ACCESSIBILITY", "1");
    env.remove("QT_QPA_PLATFORM");
    start("firefox-esr",
          {"--no-remote", "--new-instance", "--profile", profile, "--width", "1000", "--height", "700",
           QString("http://127.0.0.1:%1/").arg(server.port())},
          env);
    QString id;
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^New expense"}, &id); }, 90000))
        << "firefox did not show the page";
    id = id.trimmed().split('\n').first();
    xdotool({"windowmove", id, "0", "0"});
    xdotool({"windowactivate", id});
    pump(3000); // the page's accessibility tree

    app->startPinning();
    ASSERT_EQ(phase(), PinCoordinator::Phase::selecting)
        << (app->alert() ? app->alert()->title + ": " + app->alert()->message : std::string("no alert"));
    const auto& model = app->pinCoordinator().overlayModel();
    EXPECT_EQ(model.message, "Select an element (Firefox support is experimental)");
    const QRect window = windowBox(id);
    const int x = window.x(), y = window.y();
    // The button sits at 40,200 in the page, below the browser's toolbar.
    bool found = false;
    for (int dy = 0; dy <= 260 && !found; dy += 20) {
        xdotool({"mousemove", QString::number(x + 140), QString::number(y + 230 + dy)});
        found = waitFor([&] { return model.label && model.label->find("Submit expense") != std::string::npos; }, 4000);
    }
    if (!found)
        screenshot("pin-overlay-firefox-failed");
    ASSERT_TRUE(found) << "no hover highlight over the page's button; label: " << model.label.value_or("none");
    EXPECT_EQ(*model.label, "button “Submit expense”");
    ASSERT_TRUE(model.highlight);
    const QRect button = *model.highlight;
    EXPECT_EQ(button.size(), QSize(200, 60)) << "the outline follows the button's own box";
    pump(300);
    const QImage shot = QImage(screenshot("pin-overlay-firefox"));
    const QColor accent(0xff, 0x95, 0x00);
    EXPECT_EQ(shot.pixelColor(button.center().x(), button.top() - 2), accent);
    EXPECT_EQ(shot.pixelColor(button.left() - 2, button.center().y()), accent);
    EXPECT_NE(shot.pixelColor(button.center()), accent) << "the button itself stays visible";
    ASSERT_TRUE(movePointer(button.center().x(), button.center().y()));
    ASSERT_TRUE(waitFor([&] { return model.label == "button “Submit expense”"; }, 60000));

    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::searching; }, 60000))
        << (app->alert() ? app->alert()->message : std::string("still reading"));
    EXPECT_TRUE(anotherClientCanGrab()) << "the grab is released once the element is read";
    pickGuideByTyping("expense");
    ASSERT_TRUE(waitFor([&] { return phase() == PinCoordinator::Phase::idle; }, 60000));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], "Pinned “Submit an expense report” to button “Submit expense”");

    // The page at the server's root: its address keeps the one slash.
    const std::string address = QString("127.0.0.1:%1/").arg(server.port()).toStdString();
    const auto pins = pinsAt(address);
    ASSERT_EQ(pins.size(), 1u);
    const GuidePin& pin = pins[0];
    EXPECT_EQ(pin.guide.sessionID, guideID);
    EXPECT_FALSE(pin.app);
    EXPECT_EQ(pin.page.browserName, "Firefox");
    EXPECT_EQ(pin.page.browserBundleID, "firefox-esr");
    EXPECT_EQ(pin.page.domain, "127.0.0.1");
    EXPECT_EQ(pin.page.match, (URLMatch{URLMatchScope::page, address}));
    EXPECT_EQ(pin.page.pageTitle, "New expense");
    EXPECT_EQ(pin.element.role, "AXButton");
    EXPECT_EQ(pin.element.name, "Submit expense");
    EXPECT_EQ(pin.element.reportedDOMIdentifier, "submit-expense");
    EXPECT_EQ(pin.element.domIdentifier, "submit-expense");
    EXPECT_EQ(pin.element.domClasses, (std::vector<std::string>{"btn", "primary-action"}));
    EXPECT_EQ(pin.element.landmark, "main");
    EXPECT_EQ(pin.element.precedingHeading, "Expense");
    EXPECT_EQ(pin.element.ordinal, 1);
    EXPECT_EQ(pin.element.sameNameCount, 1);
    EXPECT_EQ(pin.element.axPathBrowser, "gecko");
    EXPECT_EQ(pin.strength, PinStrength::strong);
    ASSERT_TRUE(pin.placement);
    EXPECT_DOUBLE_EQ(pin.placement->rect.width * pin.placement->viewportWidth, 200.0);
    EXPECT_TRUE(anotherClientCanGrab());
}

// --- The grab is given back on every path ---------------------------------

class PickGrab : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(anotherClientCanGrab()) << "something else holds the pointer";
    }
    bool wait(const std::atomic<bool>& flag)
    {
        return waitFor([&] { return flag.load(); }, 60000);
    }
};

TEST_F(PickGrab, EscRightClickAndStopReleaseIt)
{
    for (const char* path : {"Escape", "right click", "stop"}) {
        X11SelectionGrab grab;
        std::atomic<bool> cancelled{false};
        grab.onCancel = [&] { cancelled = true; };
        ASSERT_TRUE(grab.start()) << path;
        EXPECT_FALSE(anotherClientCanGrab()) << path;
        if (std::string(path) == "Escape") {
            ASSERT_TRUE(xdotool({"key", "Escape"}));
        } else if (std::string(path) == "right click") {
            ASSERT_TRUE(xdotool({"click", "3"}));
        }
        if (std::string(path) != "stop") {
            EXPECT_TRUE(wait(cancelled)) << path;
        }
        grab.stop();
        EXPECT_TRUE(anotherClientCanGrab()) << path;
    }
}

TEST_F(PickGrab, WatchdogLetsGoWhenTheInterfaceStalls)
{
    X11SelectionGrab grab(std::nullopt, 0.5);
    std::atomic<bool> released{false};
    grab.onReleasedByWatchdog = [&] { released = true; };
    ASSERT_TRUE(grab.start());
    // No heartbeat: the interface thread "hangs" (the watchdog's own thread
    // may be late on a busy machine: waited for, not timed).
    EXPECT_TRUE(waitFor([&] { return released.load(); }, 60000));
    EXPECT_TRUE(anotherClientCanGrab());
}

TEST_F(PickGrab, RefusedStartLeavesNothingHeld)
{
    PointerHolder other;
    ASSERT_TRUE(other.holds());
    X11SelectionGrab grab;
    EXPECT_FALSE(grab.start());
    other.release();
    EXPECT_TRUE(anotherClientCanGrab()) << "the keyboard was not kept either";
}

TEST_F(PickGrab, SelectGivesThePressPoint)
{
    X11SelectionGrab grab;
    std::mutex lock;
    std::optional<X11SelectionGrab::Point> point;
    std::atomic<bool> selected{false};
    grab.onSelect = [&](X11SelectionGrab::Point p) {
        std::lock_guard guard(lock);
        point = p;
        selected = true;
    };
    ASSERT_TRUE(movePointer(300, 250));
    ASSERT_TRUE(grab.start());
    grab.heartbeat();
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(wait(selected));
    grab.stop();
    std::lock_guard guard(lock);
    EXPECT_EQ(point->x, 300);
    EXPECT_EQ(point->y, 250);
    EXPECT_TRUE(anotherClientCanGrab());
}

} // namespace
} // namespace quorva::test

int main(int argc, char** argv)
{
    // Real windows on the test display, whatever the test runner sets.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The accessibility library's bus connection sits on the default GLib
    // context; the interface thread must never dispatch it (the look-ups run
    // on their own thread), so this test's event loop is Qt's own.
    qputenv("QT_NO_GLIB", "1");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
