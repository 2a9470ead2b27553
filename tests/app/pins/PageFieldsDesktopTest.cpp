// The fingerprint fields read from real applications through the desktop's
// accessibility service, on the accessibility thread: a button and a field
// of a small page that Chromium (started with its accessibility switch)
// shows from 127.0.0.1, skipped without chromium; and the selected tab of a
// small Qt window. Run inside /work/wt/desktop-run or scripts/test.

#include "pins/AccessibilityPinInspector.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/X11Windows.h"
#include "support/ChromiumPage.h"
#include "support/FirefoxProfile.h"
#include "support/LocalPageServer.h"
#include "support/TempDir.h"
#include "support/WindowArea.h"
#include "support/Xdotool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>

namespace quorva::test {
namespace {

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
    }
    return true;
}

QString runTool(const QString& program, const QStringList& arguments)
{
    if (program == "xdotool") {
        // The test's windows go on answering while xdotool works.
        QString output;
        return runXdotoolServingEvents(arguments, &output) ? output.trimmed() : QString();
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Runs `job` on the accessibility thread and waits for it, at most 60 s.
template <typename Job>
auto onAccessibilityThread(Job job) -> std::optional<decltype(job())>
{
    using Result = decltype(job());
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    AccessibilityThread::shared().post([promise, job]() mutable {
        try {
            promise->set_value(job());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

class PageFieldsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run inside desktop-run)";
        if (!accessibilityBusReachable(2.0))
            GTEST_SKIP() << "needs the accessibility bus (run inside desktop-run)";
    }

    // The inspector of `app`, over a service made on the accessibility thread.
    void inspect(const RunningApp& app)
    {
        inspector = AccessibilityPinInspector::make(app, [this] { return service; });
        ASSERT_TRUE(inspector);
        ASSERT_TRUE(onAccessibilityThread([this] {
            service = std::make_shared<AtspiAccessibility>(std::make_shared<X11Windows>());
            return service->isTrusted();
        }).value_or(false));
    }

    // The frame of the element under the first of `points` whose hover summary holds `text`.
    std::optional<QRect> hoverFind(const std::vector<QPoint>& points, const std::string& text)
    {
        for (const QPoint& point : points) {
            const auto hover = onAccessibilityThread([this, point] { return inspector->hoverTarget(point); });
            if (hover && *hover && (*hover)->summary.find(text) != std::string::npos)
                return (*hover)->frame;
        }
        return std::nullopt;
    }

    void TearDown() override
    {
        // The service is dropped on the thread it was used on.
        if (service)
            onAccessibilityThread([this] {
                inspector.reset();
                service.reset();
                return true;
            });
        for (QProcess* process : processes) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    QProcess* start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        auto* process = new QProcess;
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        processes.push_back(process);
        return process;
    }

    std::vector<QProcess*> processes;
    std::shared_ptr<AccessibilityService> service; // used on the accessibility thread only
    std::shared_ptr<AccessibilityPinInspector> inspector;
};

TEST_F(PageFieldsDesktop, ReadsHeadingIdClassesRoleDescriptionAndLabelOfPageElements)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    TempDir site;
    std::filesystem::create_directories(site.path() / "billing");
    writeText(site.path() / "billing" / "index.html",
              "<!doctype html><html><head><meta charset='utf-8'><title>Billing page</title></head>"
              "<body style='margin:0'><nav aria-label='Site'><a href='#'>Home</a></nav><main>"
              "<h2>Billing details</h2><p>Fill in the amount.</p>"
              "<label for='amount' style='position:absolute;left:40px;top:120px'>Amount</label>"
              "<input id='amount' class='field money' style='position:absolute;left:140px;top:120px;"
              "width:200px;height:30px'>"
              "<button id='submit-expense' class='btn primary-action css-1x2y3z' aria-roledescription='action button' "
              "type='button' style='position:absolute;left:40px;top:200px;width:200px;height:60px'>Submit expense"
              "</button></main></body></html>");
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    start("python3", {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1", "--directory",
                      QString::fromStdString(site.path().string())},
          QProcessEnvironment::systemEnvironment());
    TempDir profile;
    // Assistive technologies on, as a screen reader would turn them on.
    runTool("dbus-send", {"--session", "--type=method_call", "--dest=org.a11y.Bus", "/org/a11y/bus",
                          "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                          "variant:boolean:true"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ACCESSIBILITY_ENABLED", "1");
    start(chromium, chromiumPageArguments(QString::fromStdString(profile.path().string()), QString("http://127.0.0.1:%1/billing/").arg(port)), env);
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = runTool("xdotool", {"search", "--name", "Billing page"})).isEmpty(); },
                          30000))
        << "chromium did not show the page";
    window = window.split('\n').first();
    const qint64 pid = runTool("xdotool", {"getwindowpid", window}).toLongLong();
    ASSERT_GT(pid, 0);
    runTool("xdotool", {"windowactivate", window});

    inspect(RunningApp{pid, std::string("chromium"), "Chromium"});
    if (HasFatalFailure())
        return;

    // The button sits at 40,200 of the page; the page starts below the
    // browser's toolbar, at a height this test does not know.
    const auto area = windowArea(window);
    ASSERT_TRUE(area) << "the browser's window can't be read";
    const int x = area->x(), y = area->y();
    std::vector<QPoint> points;
    for (int dy = 0; dy <= 240; dy += 20)
        points.emplace_back(x + 140, y + 230 + dy);
    // Asked again until the page's accessibility tree is there (a busy machine builds it slowly).
    std::optional<QRect> buttonFrame;
    waitUntil([&] { return (buttonFrame = hoverFind(points, "Submit expense")).has_value(); }, 60000);
    ASSERT_TRUE(buttonFrame) << "the page's button was not found under the pointer";

    const auto button = onAccessibilityThread([this, &buttonFrame] { return inspector->capture(buttonFrame->center()); });
    ASSERT_TRUE(button);
    const ElementFingerprint& f = button->element;
    EXPECT_EQ(f.role, "AXButton");
    EXPECT_EQ(f.name, "Submit expense");
    EXPECT_EQ(f.reportedDOMIdentifier, "submit-expense");
    EXPECT_EQ(f.domIdentifier, "submit-expense");
    EXPECT_EQ(f.domClasses, (std::vector<std::string>{"btn", "primary-action"}));
    EXPECT_EQ(f.roleDescription, "action button");
    EXPECT_EQ(f.precedingHeading, "Billing details");
    EXPECT_EQ(f.landmark, "main");
    EXPECT_EQ(f.axPathBrowser, "chromium");
    EXPECT_EQ(button->strength, PinStrength::strong);
    EXPECT_EQ(button->page.domain, "127.0.0.1");
    EXPECT_EQ(button->summary, "action button “Submit expense”");

    // The field, named by its label: its centre lies 200 right of and 65 above the button's corner.
    // As a person does, the pointer rests on it before the click: Chromium
    // answers a point in the page once it has looked there.
    const QPoint field = buttonFrame->topLeft() + QPoint(200, -65);
    ASSERT_TRUE(waitUntil([&] {
        const auto hover = onAccessibilityThread([this, field] { return inspector->hoverTarget(field); });
        return hover && *hover && (*hover)->summary.find("Amount") != std::string::npos;
    }, 60000)) << "the page's field was not found under the pointer";
    const auto amount = onAccessibilityThread([this, field] { return inspector->capture(field); });
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->element.role, "AXTextField");
    EXPECT_EQ(amount->element.reportedDOMIdentifier, "amount");
    EXPECT_EQ(amount->element.domClasses, (std::vector<std::string>{"field", "money"}));
    EXPECT_EQ(amount->element.nearbyLabel, "Amount");
    EXPECT_EQ(amount->element.precedingHeading, "Billing details");
    EXPECT_FALSE(amount->element.roleDescription) << "the page gives no wording of its own";
}

// A page whose hit test stops at the page itself: a paragraph that lets
// clicks through, placed by the page below a region of no size, so that
// neither the browser's answer for the point nor the boxes of the page's
// elements lead to it. The page's text at the point finds its link, in
// Firefox ESR and in Chromium.
TEST_F(PageFieldsDesktop, FindsALinkByThePagesTextWhereTheHitTestStopsAtThePage)
{
    LocalPageServer server(
        "<!doctype html><html><head><meta charset='utf-8'><title>Travel notes</title></head>"
        "<body style='margin:0;font-size:20px'><main><h1>Travel</h1>"
        "<section aria-label='Notes' style='height:0;margin:0'>"
        "<p style='position:absolute;left:40px;top:300px;margin:0;pointer-events:none'>Read the "
        "<a id='policy-link' class='link policy' href='#policy'>travel policy</a> before you start.</p>"
        "</section></main></body></html>");
    ASSERT_GT(server.port(), 0);
    const QString address = QString("http://127.0.0.1:%1/").arg(server.port());
    // Assistive technologies on, as a screen reader would turn them on.
    runTool("dbus-send", {"--session", "--type=method_call", "--dest=org.a11y.Bus", "/org/a11y/bus",
                          "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                          "variant:boolean:true"});
    struct Browser {
        const char* program;
        const char* bundleID;
        const char* name;
    };
    int tried = 0;
    for (const Browser browser : {Browser{"firefox-esr", "firefox-esr", "Firefox"},
                                  Browser{"chromium", "chromium", "Chromium"}}) {
        SCOPED_TRACE(browser.program);
        if (QStandardPaths::findExecutable(browser.program).isEmpty())
            continue;
        ++tried;
        TempDir profile;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        QProcess* process = nullptr;
        if (std::string(browser.program) == "firefox-esr") {
            const QString folder = QString::fromStdString((profile.path() / "profile").string());
            ASSERT_TRUE(writeQuietFirefoxProfile(folder));
            env.insert("HOME", QString::fromStdString(profile.path().string()));
            env.insert("GNOME_ACCESSIBILITY", "1");
            process = start(browser.program,
                            {"--no-remote", "--new-instance", "--profile", folder, "--width", "1000", "--height", "700",
                             address},
                            env);
        } else {
            env.insert("ACCESSIBILITY_ENABLED", "1");
            process = start(browser.program, chromiumPageArguments(QString::fromStdString(profile.path().string()), address), env);
        }
        QString window;
        ASSERT_TRUE(waitUntil([&] {
            return !(window = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Travel notes"})).isEmpty();
        }, 90000)) << "the browser did not show the page";
        window = window.split('\n').first();
        runTool("xdotool", {"windowmove", window, "0", "0"});
        runTool("xdotool", {"windowactivate", window});
        const qint64 pid = runTool("xdotool", {"getwindowpid", window}).toLongLong();
        ASSERT_GT(pid, 0);
        inspect(RunningApp{pid, std::string(browser.bundleID), browser.name});
        if (HasFatalFailure())
            return;

        // The link sits 40 + the width of "Read the " right of the page's
        // left edge, 300 below its top: looked for along that line.
        const auto area = windowArea(window);
        ASSERT_TRUE(area) << browser.name << "'s window can't be read";
        const int x = area->x(), y = area->y();
        std::optional<QPoint> onLink;
        ASSERT_TRUE(waitUntil([&] {
            for (int dy = 0; dy <= 200 && !onLink; dy += 8)
                for (int dx = 100; dx <= 240 && !onLink; dx += 40) {
                    const QPoint point(x + dx, y + 300 + dy);
                    const auto hover = onAccessibilityThread([this, point] { return inspector->hoverTarget(point); });
                    if (hover && *hover && (*hover)->summary == "link “travel policy”")
                        onLink = point;
                }
            return onLink.has_value();
        }, 90000)) << "the link was not found under the pointer";

        // The browser's own answer for the point is the page itself.
        const auto hit = onAccessibilityThread([this, &onLink] {
            auto element = service->elementAt(onLink->x(), onLink->y());
            return element ? element->text("AXRole").value_or("") : std::string();
        });
        ASSERT_TRUE(hit);
        EXPECT_EQ(*hit, "AXWebArea") << "the hit test found more than the page";

        const auto captured = onAccessibilityThread([this, &onLink] { return inspector->capture(*onLink); });
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->element.role, "AXLink");
        EXPECT_EQ(captured->element.name, "travel policy");
        EXPECT_EQ(captured->element.domIdentifier, "policy-link");
        EXPECT_EQ(captured->element.domClasses, (std::vector<std::string>{"link", "policy"}));
        EXPECT_EQ(captured->element.landmark, "region");
        EXPECT_EQ(captured->element.landmarkName, "Notes");
        EXPECT_EQ(captured->page.browserName, browser.name);
        EXPECT_EQ(captured->summary, "link “travel policy”");
        EXPECT_TRUE(captured->screenFrame.contains(*onLink));
        std::cout << browser.program << ": the link found by the page's text at " << onLink->x() << "," << onLink->y()
                  << "\n";

        // The service goes with the browser's inspector.
        onAccessibilityThread([this] {
            inspector.reset();
            service.reset();
            return true;
        });
        process->kill();
        process->waitForFinished(10000);
    }
    if (tried == 0)
        GTEST_SKIP() << "neither firefox-esr nor chromium is installed (scripts/setup installs both)";
}

// An application window: its selected tab becomes the pin's anchor.
TEST_F(PageFieldsDesktop, ReadsTheSelectedTabOfAQtWindow)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess* window = start(QUORVA_TABS_TEST_WINDOW, {}, env);
    ASSERT_TRUE(waitUntil([&] { return window->canReadLine(); }, 60000)) << "the test window did not start";
    ASSERT_EQ(window->readLine().trimmed(), "ready");

    inspect(RunningApp{window->processId(), std::string("org.example.TabsWindow"), "Tabs window"});
    if (HasFatalFailure())
        return;
    // "Apply" sits at 20,230 120x40 in the unmanaged window at the origin.
    std::optional<QRect> apply;
    waitUntil([&] { return (apply = hoverFind({QPoint(80, 250)}, "Apply")).has_value(); }, 60000);
    ASSERT_TRUE(apply) << "the window's button was not found under the pointer";
    const auto captured = onAccessibilityThread([this, &apply] { return inspector->capture(apply->center()); });
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->element.role, "AXButton");
    EXPECT_EQ(captured->element.name, "Apply");
    ASSERT_TRUE(captured->app);
    EXPECT_EQ(captured->app->root, PinRootKind::window);
    EXPECT_EQ(captured->app->windowTitle, "Tabs test window");
    EXPECT_EQ(captured->app->anchors, (std::vector<ScreenAnchor>{{"AXTab", "Advanced"}}));
    EXPECT_FALSE(captured->element.precedingHeading);
    EXPECT_FALSE(captured->element.domClasses);
}

} // namespace
} // namespace quorva::test
