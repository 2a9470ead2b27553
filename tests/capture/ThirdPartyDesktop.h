// What the tracker's desktop tests share: a display (our own Xvfb on :43
// when none is given), xdotool, a private accessibility bus, AT-SPI look-ups
// of real applications' elements and the third-party application fixture.
#pragma once

#include "capture/InputTracker.h"
#include "generation/ActionCleanup.h"
#include "generation/PipelineDebugLog.h"
#include "generation/StepWording.h"
#include "generation/UsefulLabel.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/X11InputSource.h"
#include "platform/X11Windows.h"
#include "support/PrivateBus.h"
#include "support/Xdotool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <future>
#include <mutex>

namespace quorva::desktoptest {

using Kind = TimelineEvent::Kind;

inline void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        // As the application does: the accessibility thread, not Qt's main
        // loop, dispatches the default GLib context.
        keepMainLoopOffDefaultContext();
        static int argc = 1;
        static char name[] = "quorva_capture_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// Runs the event loop until `done` or the limit passes.
inline bool waitFor(const std::function<bool()>& done, int limitMs)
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

inline void pump(int ms)
{
    waitFor([] { return false; }, ms);
}

inline QProcessEnvironment childEnvironment();

inline bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(childEnvironment());
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// This thread goes on handling its events while xdotool works.
inline bool xdotool(const QStringList& arguments, QString* output = nullptr)
{
    return test::runXdotoolServingEvents(arguments, output, test::XdotoolOptions{childEnvironment(), 60000});
}

// Our own Xvfb on :43 when no display is given.
class Desktop {
public:
    static Desktop& shared()
    {
        static Desktop desktop;
        return desktop;
    }
    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    // The display the tests use; handed to our X objects and child processes
    // without changing this process's environment.
    const std::string& display() const { return display_; }

private:
    Desktop()
    {
        ensureApplication();
        if (const char* display = std::getenv("DISPLAY"); display && *display) {
            display_ = display;
            ready_ = true;
            return;
        }
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            why_ = "no DISPLAY and no Xvfb to start";
            return;
        }
        auto answers = [] {
            xcb_connection_t* c = xcb_connect(":43", nullptr);
            const bool ok = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            return ok;
        };
        if (!answers()) {
            xvfb_ = new QProcess;
            xvfb_->start("Xvfb", {":43", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
            xvfb_->waitForStarted(5000);
        }
        display_ = ":43";
        ready_ = waitFor(answers, 60000);
        if (!ready_)
            why_ = "Xvfb :43 did not come up";
    }
    ~Desktop()
    {
        if (xvfb_) {
            xvfb_->terminate();
            if (!xvfb_->waitForFinished(3000))
                xvfb_->kill();
            delete xvfb_;
        }
    }
    QProcess* xvfb_ = nullptr;
    bool ready_ = false;
    std::string why_;
    std::string display_;
};

inline QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(Desktop::shared().display()));
    return env;
}

inline xcb_connection_t* connectDisplay()
{
    return xcb_connect(Desktop::shared().display().c_str(), nullptr);
}

struct ScreenSize {
    int width = 0;
    int height = 0;
};

inline ScreenSize screenSize()
{
    xcb_connection_t* c = connectDisplay();
    ScreenSize size;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        size = {screen->width_in_pixels, screen->height_in_pixels};
    }
    xcb_disconnect(c);
    return size;
}

inline std::unique_ptr<InputTracker> makeTracker(std::shared_ptr<AccessibilityService> accessibility,
                                          std::shared_ptr<X11Windows> windows)
{
    const ScreenSize size = screenSize();
    InputTracker::Dependencies deps = x11TrackerDependencies(windows, Desktop::shared().display());
    deps.accessibility = std::move(accessibility);
    return std::make_unique<InputTracker>(
        InputTrackingOptions{hostUptimeSeconds(), DisplayBounds{0, 0, double(size.width), double(size.height)}, std::nullopt},
        std::move(deps));
}

// Moves the pointer until the tracker has seen it, so that the recording
// context is known to be live before the test's own input.
inline bool primed(InputTracker& tracker)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        xdotool({"mousemove", QString::number(5 + attempt % 2), "5"});
        if (waitFor([&] { return !tracker.events().empty(); }, 1000))
            return true;
    }
    return false;
}

inline std::vector<TimelineEvent> only(const std::vector<TimelineEvent>& events, Kind kind)
{
    std::vector<TimelineEvent> out;
    for (const auto& e : events)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

// Names the evidence a tracker keeps when asked (QUORVA_KEEP_CAPTURE_EVIDENCE)
// after the test running, for the replay fixtures.
inline void labelCaptureEvidence()
{
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
        ::setenv("QUORVA_CAPTURE_EVIDENCE_LABEL",
                 (std::string(test->test_suite_name()) + "." + test->name()).c_str(), 1);
}

class InputTrackerDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        labelCaptureEvidence();
        ensureApplication();
        if (!Desktop::shared().ready())
            GTEST_SKIP() << "no X display: " << Desktop::shared().why();
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
    }
};

// ---- AT-SPI ---------------------------------------------------------------

constexpr const char* kInnerMarker = "QUORVA_ATSPI_SESSION";

// The focus changes this process hears over the accessibility bus: the name
// of each element that took the focus, in order. Every follower of the focus
// is told of a change in turn on the accessibility thread, so once a change
// is heard here (and that thread has finished with it) a tracker running
// meanwhile has heard it too: keys typed after that go to the field.
class HeardFocus {
public:
    HeardFocus()
    {
        auto names = names_;
        auto following = std::make_shared<std::promise<void>>();
        auto followed = following->get_future();
        AccessibilityThread::shared().post([service = service_, names, following] {
            service->followFocus([names](const AccessibleElementRef& element, double) {
                if (!element)
                    return;
                const std::string title = element->text("AXTitle").value_or("");
                std::lock_guard lock(names->mutex);
                names->heard.push_back(title.empty() ? element->text("AXDescription").value_or("") : title);
            });
            following->set_value();
        });
        following_ = followed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    ~HeardFocus()
    {
        auto done = std::make_shared<std::promise<void>>();
        auto stopped = done->get_future();
        AccessibilityThread::shared().post([service = service_, done] {
            service->followFocus(nullptr);
            done->set_value();
        });
        stopped.wait_for(std::chrono::seconds(60));
    }
    HeardFocus(const HeardFocus&) = delete;
    HeardFocus& operator=(const HeardFocus&) = delete;

    bool following() const { return following_; }
    // How many changes were heard so far.
    std::size_t count() const
    {
        std::lock_guard lock(names_->mutex);
        return names_->heard.size();
    }
    // Waits until, after the first `since` changes, the element named `name`
    // took the focus and the accessibility thread has finished with it.
    bool waitFor(const std::string& name, std::size_t since, int limitMs = 60000) const
    {
        const bool heard = desktoptest::waitFor([&] {
            std::lock_guard lock(names_->mutex);
            return std::find(names_->heard.begin() + std::min(since, names_->heard.size()), names_->heard.end(), name)
                   != names_->heard.end();
        }, limitMs);
        if (!heard)
            return false;
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        AccessibilityThread::shared().post([done] { done->set_value(); });
        return finished.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
    }
    // Every change heard, for a failure's message.
    std::string heardSoFar() const
    {
        std::lock_guard lock(names_->mutex);
        std::string all;
        for (const auto& name : names_->heard)
            all += "“" + name + "” ";
        return all;
    }

private:
    struct Names {
        mutable std::mutex mutex;
        std::vector<std::string> heard;
    };
    std::shared_ptr<AtspiAccessibility> service_ = std::make_shared<AtspiAccessibility>(nullptr);
    std::shared_ptr<Names> names_ = std::make_shared<Names>();
    bool following_ = false;
};

class AccessibleDesktop : public InputTrackerDesktop {
protected:
    void SetUp() override
    {
        InputTrackerDesktop::SetUp();
        if (IsSkipped())
            return;
        for (const char* tool : {"dbus-run-session"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        if (!QFile::exists("/usr/libexec/at-spi-bus-launcher"))
            GTEST_SKIP() << "at-spi2-core is not installed";
    }

    void TearDown() override
    {
        // The launcher's bus daemon is its child and would outlive it.
        std::vector<qint64> busDaemons;
        if (launcher && launcher->processId() > 0) {
            const QString pid = QString::number(launcher->processId());
            QFile children("/proc/" + pid + "/task/" + pid + "/children");
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray& child : children.readAll().split(' '))
                    if (child.trimmed().toLongLong() > 0)
                        busDaemons.push_back(child.trimmed().toLongLong());
        }
        for (QProcess* p : {window, launcher}) {
            if (p) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
                delete p;
            }
        }
        for (qint64 pid : busDaemons)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }

    // Runs the named test again inside a private session bus; answers whether this is that inner run.
    bool insideSession(const char* test)
    {
        if (std::getenv(kInnerMarker))
            return true;
        QProcess inner;
        QProcessEnvironment env = childEnvironment();
        env.insert(kInnerMarker, "1");
        inner.setProcessEnvironment(env);
        inner.setProcessChannelMode(QProcess::ForwardedChannels);
        inner.start("dbus-run-session", {QString::fromStdString("--config-file=" + test::desktopBusConfig()), "--",
                                          QFile::symLinkTarget("/proc/self/exe"), QString("--gtest_filter=") + test});
        EXPECT_TRUE(inner.waitForFinished(240000)) << "the inner run did not finish";
        EXPECT_EQ(inner.exitCode(), 0) << "the run inside dbus-run-session failed (its output is above)";
        return false;
    }

    // Starts the accessibility bus and the test window.
    void startSession(const QString& program = QUORVA_INPUT_TEST_WINDOW, const QString& title = "Input test window")
    {
        launcher = new QProcess;
        // Without a display the launcher leaves no bus address on the root
        // window for later clients to stumble over; clients ask the session bus.
        QProcessEnvironment launcherEnv = QProcessEnvironment::systemEnvironment();
        launcherEnv.remove("DISPLAY");
        launcher->setProcessEnvironment(launcherEnv);
        launcher->start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
        ASSERT_TRUE(launcher->waitForStarted(5000));
        // Ask for the bus only once our launcher owns its name: an earlier
        // question would have the session bus start a second launcher.
        ASSERT_TRUE(waitFor([] {
            QString owner;
            run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"}, &owner);
            return owner.contains("boolean true");
        }, 60000)) << "the accessibility bus launcher did not start";
        ASSERT_TRUE(waitFor([] { return accessibilityBusReachable(0.5); }, 60000)) << "the accessibility bus did not start";

        if (program.isEmpty())
            return; // the test starts its own applications
        window = new QProcess;
        QProcessEnvironment env = childEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_ACCESSIBILITY");
        window->setProcessEnvironment(env);
        window->start(program, {});
        ASSERT_TRUE(window->waitForStarted(5000));
        ASSERT_TRUE(waitFor([this] { return window->canReadLine() || window->state() != QProcess::Running; }, 60000));
        ASSERT_EQ(window->readLine().trimmed(), "ready");

        QString shell;
        ASSERT_TRUE(xdotool({"search", "--sync", "--name", title}, &windowId));
        windowId = windowId.trimmed().split('\n').first();
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", windowId}));
        ASSERT_TRUE(xdotool({"getwindowgeometry", "--shell", windowId}, &shell));
        for (const QString& line : shell.split('\n')) {
            if (line.startsWith("X="))
                originX = line.mid(2).toInt();
            if (line.startsWith("Y="))
                originY = line.mid(2).toInt();
        }
        pump(300);
    }

    // Global position of a point given in window coordinates.
    QStringList at(int x, int y) const { return {QString::number(originX + x), QString::number(originY + y)}; }

    QProcess* launcher = nullptr;
    QProcess* window = nullptr;
    QString windowId;
    int originX = 0;
    int originY = 0;
};

// ---- Third-party applications from Debian -----------------------------

// The screen frames of the first `limit` showing elements (breadth first) of
// `appName` with `role` (AT-SPI role name) and `name`, in one walk of its
// tree on the accessibility thread (nothing for one whose frame it could not
// read); `texts` gets the text of each.
// With `visibleCounts`, a visible element counts as showing (GTK 4.8 marks its
// widgets visible, never showing). With `boxedEnough`, the walk ends at the
// first element found with a box of some width: a caller that wants one such
// element need not walk the rest of a large tree (GTK's widget factory keeps
// its hidden pages in it) for twins that are not there.
inline std::vector<std::optional<ScreenRect>> framesOf(const std::string& appName, const std::string& role, const std::string& name,
                                        int limit, std::vector<std::string>* texts = nullptr,
                                        bool visibleCounts = false, bool boxedEnough = false)
{
    auto contents = std::make_shared<std::vector<std::string>>();
    auto result = std::make_shared<std::promise<std::vector<std::optional<ScreenRect>>>>();
    auto answer = result->get_future();
    AccessibilityThread::shared().post([=] {
        auto service = std::make_shared<AtspiAccessibility>(nullptr);
        std::vector<std::optional<ScreenRect>> found;
        const auto done = [&] {
            return int(found.size()) >= limit
                || (boxedEnough && !found.empty() && found.back() && found.back()->width > 0);
        };
        if (service->isTrusted()) {
            AtspiAccessible* desktop = atspi_get_desktop(0);
            const int apps = atspi_accessible_get_child_count(desktop, nullptr);
            for (int a = 0; a < apps && !done(); ++a) {
                AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
                if (!app)
                    continue;
                gchar* appLabel = atspi_accessible_get_name(app, nullptr);
                const bool wanted = appLabel && appName == appLabel;
                g_free(appLabel);
                std::vector<std::pair<AtspiAccessible*, int>> queue;
                if (wanted)
                    queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(app)), 0);
                for (std::size_t i = 0; i < queue.size(); ++i) {
                    auto [node, depth] = queue[i];
                    if (!done()) {
                        gchar* r = atspi_accessible_get_role_name(node, nullptr);
                        gchar* n = atspi_accessible_get_name(node, nullptr);
                        AtspiStateSet* states = atspi_accessible_get_state_set(node);
                        const bool showing = states && (atspi_state_set_contains(states, ATSPI_STATE_SHOWING)
                                                        || (visibleCounts && atspi_state_set_contains(states, ATSPI_STATE_VISIBLE)));
                        if (states)
                            g_object_unref(states);
                        if (showing && r && n && role == r && name == n) {
                            std::optional<ScreenRect> frame;
                            if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
                                if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                                    frame = ScreenRect{double(rect->x), double(rect->y), double(rect->width), double(rect->height)};
                                    g_free(rect);
                                }
                                g_object_unref(component);
                            }
                            found.push_back(frame);
                            contents->emplace_back();
                            if (AtspiText* textIface = atspi_accessible_get_text_iface(node)) {
                                // GTK 4's entries give nothing for "to the end" (-1): up to their length.
                                const gint length = atspi_text_get_character_count(textIface, nullptr);
                                if (gchar* all = atspi_text_get_text(textIface, 0, length > 0 ? length : -1, nullptr)) {
                                    contents->back() = all;
                                    g_free(all);
                                }
                                g_object_unref(textIface);
                            }
                        }
                        g_free(r);
                        g_free(n);
                        // libadwaita nests a preferences row's switch some 25 levels down.
                        const int children = depth < 32 && !done() ? atspi_accessible_get_child_count(node, nullptr) : 0;
                        for (int c = 0; c < std::min(children, 80); ++c)
                            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, c, nullptr))
                                queue.emplace_back(child, depth + 1);
                    }
                    g_object_unref(node);
                }
                g_object_unref(app);
            }
            g_object_unref(desktop);
        }
        result->set_value(found);
    });
    // A walk of a large tree asks the application for each element: on a
    // loaded machine it may take many seconds, and a caller that gave up on
    // it would find the next walk queued behind it, given up on in turn.
    if (answer.wait_for(std::chrono::seconds(40)) != std::future_status::ready)
        return {};
    auto frames = answer.get();
    if (texts)
        *texts = *contents;
    return frames;
}

// The screen frame of the `nth` showing element (breadth first) of `appName`
// with `role` and `name`, as framesOf finds them; `text` gets its text.
inline std::optional<ScreenRect> frameOf(const std::string& appName, const std::string& role, const std::string& name, int nth = 0,
                                  std::string* text = nullptr, bool visibleCounts = false)
{
    std::vector<std::string> texts;
    const auto frames = framesOf(appName, role, name, nth + 1, &texts, visibleCounts);
    if (int(frames.size()) <= nth)
        return std::nullopt;
    if (text)
        *text = texts[std::size_t(nth)];
    return frames[std::size_t(nth)];
}

// Waits until the accessibility thread has run every job posted to it so far
// (the tracker's look-ups queued until now among them), at most `limitMs`.
inline bool accessibilityThreadCaughtUp(int limitMs = 60000)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    AccessibilityThread::shared().postBehindSignals([ran] { ran->store(true); });
    return waitFor([&] { return ran->load(); }, limitMs);
}

// Waits until the element shows, as a person waits for a window or menu.
inline std::optional<ScreenRect> waitForElement(const std::string& appName, const std::string& role, const std::string& name,
                                         int nth = 0, bool visibleCounts = false)
{
    std::optional<ScreenRect> frame;
    waitFor([&] { return (frame = frameOf(appName, role, name, nth, nullptr, visibleCounts)) && frame->width > 0; }, 60000);
    return frame;
}

// The id of the newest window `xdotool search` finds with `criteria`, once
// one shows. Polled: `xdotool search --sync` gives up when a window it looks
// at goes away meanwhile, as a browser's start-up windows do.
inline QString waitForWindow(const QStringList& criteria, int limitMs = 60000)
{
    QString found;
    waitFor([&] {
        QString ids;
        if (!xdotool(QStringList{"search"} + criteria, &ids) || ids.trimmed().isEmpty())
            return false;
        found = ids.trimmed().split('\n').last();
        return true;
    }, limitMs);
    return found;
}

inline QStringList centre(const ScreenRect& r)
{
    return {QString::number(int(r.x + r.width / 2)), QString::number(int(r.y + r.height / 2))};
}

// Typing as a person does (about 8 characters a second) and as fast as xdotool goes.
struct TypingSpeed {
    const char* name;
    int delayMs;
};
constexpr TypingSpeed kSpeeds[] = {{"person", 250}, {"fast", 12}}; // xdotool waits half the delay after each press and release
// A failing case names its speed rather than dumping its bytes.
inline void PrintTo(const TypingSpeed& speed, std::ostream* out) { *out << speed.name; }

// Every file of `folder`, and every text given, searched for `secret`.
inline void expectNowhere(const std::string& secret, const std::vector<std::string>& texts)
{
    for (const auto& text : texts)
        EXPECT_EQ(text.find(secret), std::string::npos) << "the secret leaked into: " << text.substr(0, 200);
}

class ThirdPartyApps : public AccessibleDesktop, public ::testing::WithParamInterface<TypingSpeed> {
protected:
    // `gtk4`: the program draws with GTK 4, which looks for the accessibility
    // bus otherwise than the rest (see below).
    QProcess* start(const QString& program, const QStringList& arguments, const QString& home, bool gtk4 = false)
    {
        auto* process = new QProcess;
        QProcessEnvironment env = childEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("GTK_A11Y", "atspi");
        env.insert("ACCESSIBILITY_ENABLED", "1"); // Chromium exposes its pages only then
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.remove("QT_NO_GLIB");
        // The bus this process's libatspi reads: it takes the address a bus
        // launcher left on the root window before the session bus's, as the
        // other toolkits do; GTK 4 asks the session bus first. Around these
        // tests the two differ (the desktop's launcher and this private
        // session's), and a GTK 4 application would join a bus no look-up
        // here reads.
        if (const std::string bus = gtk4 ? accessibilityBusAddress(5.0, true) : std::string(); !bus.empty())
            env.insert("AT_SPI_BUS_ADDRESS", QString::fromStdString(bus));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home);
        process->start(program, arguments);
        apps.push_back(process);
        return process;
    }

    void TearDown() override
    {
        for (QProcess* p : apps) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
            delete p;
        }
        AccessibleDesktop::TearDown();
    }

    std::vector<QProcess*> apps;
};

// The titles of the guide's steps for the recorded events, as the clean-up
// passes and step wording give them; `log` (optional) gets their notes.
inline std::vector<std::string> stepTitles(const std::vector<TimelineEvent>& events, PipelineDebugLog* log = nullptr)
{
    std::vector<std::string> titles;
    if (events.empty())
        return titles;
    const auto actions = cleanUpActions(events, ActionCleanupSettings::standard(), log, events.back().time + 1);
    for (const auto& action : actions) {
        const UIElementInfo* element = action.element ? &*action.element : nullptr;
        // Named as the guide names it: a toolkit's repeated name ("7 7") once.
        const auto label = usefulLabel(element);
        if (action.kind != UserAction::Kind::scroll && action.kind != UserAction::Kind::point)
            titles.push_back(writeStepTitle(action.stepKind(), &action, label, element, true).title);
    }
    return titles;
}

} // namespace quorva::desktoptest
