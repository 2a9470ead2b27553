// The integrations list: what each card shows, and the connect flow driven
// as a person does (xdotool clicks under the test desktop), with screenshots.

#include "FakeGoogle.h"
#include "PublishTestApp.h"

#include "model/UserDefaults.h"
#include "publish/IntegrationCard.h"
#include "publish/IntegrationStore.h"
#include "publish/IntegrationsList.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>

namespace quorva::test {
namespace {

TEST(IntegrationCards, EachStateShowsItsStatusAndAction)
{
    using C = IntegrationCard;
    const auto folder = StorageFolder{"f", "Quorva", "https://drive.google.com/drive/folders/f", {}, true, false, true};
    struct Case {
        std::string name;
        IntegrationProvider provider;
        IntegrationConnection connection;
        std::optional<std::string> unavailable;
        std::string status;
        C::Action action;
        std::string accessible;
    };
    const std::vector<Case> cases{
        {"box", IntegrationProvider::box, IntegrationConnection::connected("x"), {}, "Coming soon", C::Action::none, ""},
        {"not connected", IntegrationProvider::googleDrive, {}, {}, "Not connected", C::Action::setUp, "Set up Google Drive"},
        {"authorizing", IntegrationProvider::googleDrive, IntegrationConnection::authorizing(), {},
         "Waiting for browser sign-in…", C::Action::cancel, "Cancel Google Drive setup"},
        {"failed", IntegrationProvider::googleDrive, IntegrationConnection::failed("Nope"), {}, "Couldn’t connect",
         C::Action::tryAgain, "Try again"},
        {"connected", IntegrationProvider::googleDrive, IntegrationConnection::connected(std::nullopt), {}, "Connected",
         C::Action::manage, "Manage Google Drive"},
        {"no sign-in in this build", IntegrationProvider::googleDrive, {}, "No sign-in", "Not available",
         C::Action::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto card = C::make(c.provider, c.connection, folder, c.unavailable);
        EXPECT_EQ(card.status, c.status);
        EXPECT_EQ(card.action, c.action);
        EXPECT_EQ(card.accessibleName, c.accessible);
    }
    const auto connected = C::make(IntegrationProvider::googleDrive, IntegrationConnection::connected("a@b.c"), folder, {});
    ASSERT_TRUE(connected.folder);
    EXPECT_EQ(connected.folder->heading, "Guides are saved to “Quorva” in a Shared Drive");
    EXPECT_TRUE(connected.folder->webURL);
    // Only https addresses are offered to open.
    auto plain = folder;
    plain.webURL = "javascript:alert(1)";
    plain.isOrganizationOwned = false;
    const auto unsafe = C::make(IntegrationProvider::googleDrive, IntegrationConnection::connected({}), plain, {});
    EXPECT_FALSE(unsafe.folder->webURL);
    EXPECT_EQ(unsafe.folder->heading, "Guides are saved to “Quorva” in your My Drive");
    EXPECT_FALSE(C::make(IntegrationProvider::googleDrive, IntegrationConnection::connected({}), {}, {}).folder);
}

// Background work on threads; results back through the Qt event loop.
class QtRunner final : public TaskRunner {
public:
    ~QtRunner()
    {
        for (auto& t : threads)
            t.join();
    }
    void background(std::function<void()> work) override { threads.emplace_back(std::move(work)); }
    void post(std::function<void()> action) override
    {
        QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
    }
    std::vector<std::thread> threads;
};

class BrowserWaitAuthorizer final : public IntegrationAuthorizer {
public:
    std::optional<std::string> connect(IntegrationProvider, const CancelFlagPtr& cancel) override
    {
        while (!cancel->isCancelled() && !signedIn)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (cancel->isCancelled())
            throw OperationCancelled();
        return "ada@example.com";
    }
    std::optional<StorageFolder> prepareStorage(IntegrationProvider, const std::optional<StorageFolder>&) override
    {
        return StorageFolder{"f", "Quorva", "https://drive.google.com/drive/folders/f", {{"guides", "g"}}, false, true, true};
    }
    void disconnect(IntegrationProvider, bool) override {}
    void abandon(IntegrationProvider, const CancelFlagPtr&) override {}
    std::atomic<bool> signedIn = false;
};

void waitFor(const std::function<bool()>& done, int ms = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QString statusOf(QWidget& list, const char* provider = "googleDrive")
{
    auto* card = list.findChild<QWidget*>(QString("card-") + provider);
    auto* status = card ? card->findChild<QLabel*>("status") : nullptr;
    return status ? status->text() : QString();
}

// Clicks a widget the way a person does: xdotool on the test desktop, else the widget's own click.
void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    if (hasDisplay() && std::system("command -v xdotool >/dev/null") == 0) {
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        const std::string command = "xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y())
                                    + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->click();
    }
}

QAbstractButton* actionOf(QWidget& list)
{
    auto* card = list.findChild<QWidget*>("card-googleDrive");
    return card ? card->findChild<QAbstractButton*>("action") : nullptr;
}

TEST(IntegrationsListWindow, ConnectFlowStatesWithScreenshots)
{
    ensureApplication();
    auto defaults = UserDefaults::inMemory();
    auto authorizer = std::make_shared<BrowserWaitAuthorizer>();
    QtRunner runner;
    IntegrationStore store(authorizer, defaults, borrowed(runner));
    IntegrationsList list(store, {IntegrationProvider::googleDrive, IntegrationProvider::oneDrive, IntegrationProvider::box,
                                  IntegrationProvider::iCloudDrive},
                          2, nullptr);
    list.resize(640, 300);
    list.setStyleSheet("background: white;");
    list.show();
    waitFor([&] { return list.isVisible() && !list.windowHandle() == false; }, 60000);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(statusOf(list), "Not connected");
    EXPECT_EQ(statusOf(list, "box"), "Coming soon");
    list.grab().save(screenshotPath("integrations-not-connected.png"));

    click(actionOf(list)); // Set up
    waitFor([&] { return statusOf(list) == "Waiting for browser sign-in…"; });
    EXPECT_EQ(statusOf(list), "Waiting for browser sign-in…");
    list.grab().save(screenshotPath("integrations-authorizing.png"));

    click(actionOf(list)); // Cancel
    waitFor([&] { return statusOf(list) == "Not connected"; });
    EXPECT_EQ(store.connection(IntegrationProvider::googleDrive).kind, IntegrationConnection::Kind::notConnected);

    waitFor([] { return false; }, 200);
    click(actionOf(list)); // Set up again, and this time the browser sign-in finishes
    waitFor([&] { return statusOf(list) == "Waiting for browser sign-in…"; });
    authorizer->signedIn = true;
    waitFor([&] { return statusOf(list).endsWith("Connected"); });
    EXPECT_TRUE(statusOf(list).endsWith("Connected"));
    waitFor([&] { return list.findChild<QLabel*>("folderHeading") != nullptr; });
    auto* heading = list.findChild<QLabel*>("folderHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->text().contains("Guides are saved to “Quorva” in your My Drive"));
    waitFor([] { return false; }, 200);
    list.grab().save(screenshotPath("integrations-connected.png"));
    EXPECT_EQ(defaults.object("integrations.connected"), nlohmann::json({{"googleDrive", "ada@example.com"}}));

    store.setConnection(IntegrationProvider::googleDrive,
                        IntegrationConnection::failed("Google sign-in was cancelled. This longer message wraps under "
                                                      "the header instead of being cut off at the card's edge."));
    waitFor([&] { return statusOf(list) == "Couldn’t connect"; });
    EXPECT_EQ(actionOf(list)->text(), "Try again");
    list.grab().save(screenshotPath("integrations-failed.png"));
}

TEST(IntegrationsListWindow, BuildWithoutGoogleSignInSaysSo)
{
    ensureApplication();
    auto defaults = UserDefaults::inMemory();
    IntegrationStore store(nullptr, defaults, {});
    IntegrationsList list(store, {IntegrationProvider::googleDrive}, 1, nullptr);
    list.resize(420, 140);
    list.setStyleSheet("background: white;");
    auto* card = list.findChild<QWidget*>("card-googleDrive");
    ASSERT_NE(card, nullptr);
    auto* message = card->findChild<QLabel*>("message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Google sign-in isn’t set up in this build of Quorva.");
    EXPECT_EQ(actionOf(list), nullptr);
    list.grab().save(screenshotPath("integrations-unavailable.png"));
}

} // namespace
} // namespace quorva::test
