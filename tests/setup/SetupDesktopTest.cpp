// The setup window, the settings screen and the shortcut sheet as a person
// uses them: on the test display, clicked and typed at through XTest
// (xdotool), with a screenshot of each screen checked for size and content
// and kept in the build folder.

#include "app/AppFakes.h"

#include "app/AppShell.h"
#include "app/SettingsWiring.h"
#include "app/X11HotKeyService.h"
#include "publish/GoogleAuthorizer.h"
#include "publish/GoogleCredential.h"
#include "publish/IntegrationStore.h"
#include "setup/OnbIllustration.h"
#include "setup/SettingsView.h"
#include "setup/SetupWindow.h"
#include "setup/OnbLook.h"
#include "look/DesktopAppearance.h"
#include "setup/ReportIssueDialog.h"
#include "setup/IssueReport.h"
#include "LocalServer.h"
#include "setup/ShortcutSheet.h"
#include "support/TempDir.h"
#include "support/Xdotool.h"

#include "SetupTestApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QMessageBox>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorva::test {
namespace {

bool haveDesktop()
{
    if (!std::getenv("DISPLAY"))
        return false;
    ensureWidgetsApplication();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QGuiApplication::platformName() == "xcb";
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

template <class Check>
bool waitFor(Check check, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!check()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void xdotool(const QStringList& arguments)
{
    ASSERT_TRUE(runXdotoolServingEvents(arguments)) << arguments.join(' ').toStdString();
    pump(150);
}

// A real click at the middle of the widget, through XTest.
void click(QWidget* widget, QPoint at = {-1, -1})
{
    ASSERT_TRUE(widget && widget->isVisible()) << (widget ? widget->objectName().toStdString() : "none");
    const QPoint local = at.x() < 0 ? widget->rect().center() : at;
    const QPoint global = widget->mapToGlobal(local);
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
    xdotool({"click", "1"});
    pump(250);
}

void showAndWait(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    pump(500); // the window manager places and focuses it
}

// Saves the window's picture and answers it.
QImage screenshot(QWidget* window, const std::string& name)
{
    const QImage image = window->grab().toImage();
    image.save(QString::fromStdString(std::string(QUORVA_SCREENSHOT_DIR) + "/" + name + ".png"));
    return image;
}

// Pixels in `area` clearly darker than the backdrop: drawn text or shapes.
int inkPixels(const QImage& image, QRect area)
{
    int count = 0;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

// Pixels in `area` that differ from the colour at its corner.
int drawnPixels(const QImage& image, QRect area)
{
    int count = 0;
    area &= image.rect();
    const QRgb base = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(base)) + std::abs(qGreen(p) - qGreen(base)) + std::abs(qBlue(p) - qBlue(base)) > 24)
                ++count;
        }
    return count;
}

template <class T>
T* child(QWidget* root, const char* name)
{
    return root->findChild<T*>(name);
}

QWidget* topLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// The setup screens' drawings show windows with a neutral title bar: none of
// the red, yellow and green window buttons of another system.
TEST(SetupDesktop, IllustrationsDrawNeutralTitleBars)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    OnbIllustration::setReduceMotion(true);
    OnbIllustration drawing;
    drawing.resize(600, 320);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6
               && std::abs(qBlue(a) - qBlue(b)) <= 6;
    };
    for (const OnboardScreen& screen :
         {OnboardScreen::welcome(), OnboardScreen::forPermission(PermissionKind::screenRecording),
          OnboardScreen::forPermission(PermissionKind::microphone), OnboardScreen::resources(),
          OnboardScreen::ready()}) {
        drawing.show(screen, false, ResourcesProgress{});
        const QImage picture = drawing.grab().toImage();
        ASSERT_FALSE(picture.isNull());
        int coloured = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                if (near(c, qRgb(0xFF, 0x5F, 0x57)) || near(c, qRgb(0xFE, 0xBC, 0x2E))
                    || near(c, qRgb(0x28, 0xC8, 0x40)))
                    ++coloured;
            }
        EXPECT_EQ(coloured, 0) << int(screen.kind);
    }
    OnbIllustration::setReduceMotion(false);
}

TEST(SetupDesktop, WalksAllSixScreensByClicking)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    OnbIllustration::setReduceMotion(true);
    TempDir dir;
    AppHarness h(dir.path());
    h.permissions.states = {{PermissionKind::screenRecording, PermissionStatus::granted},
                            {PermissionKind::microphone, PermissionStatus::granted}};
    auto app = h.make();
    ASSERT_FALSE(app->hasFinishedSetup());
    const int ensuresBefore = h.models.ensures;
    bool finished = false;
    QWidget* window = nullptr;
    window = makeSetupWindow(*app, h.defaults, [&] {
        app->finishSetup();
        finished = true;
        window->close();
    });
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* setup = dynamic_cast<SetupWindow*>(window);
    ASSERT_TRUE(setup);
    h.models.downloading = true;
    h.models.speechIsReady = false;
    h.models.languageIsReady = false;
    showAndWait(window);

    const char* titles[] = {"Welcome to Quorva", "Let Quorva see your screen", "Highlight exactly what you click",
                            "Narrate as you go", "Getting your models ready", "You’re all set"};
    const char* ids[] = {"welcome", "permission.screenRecording", "permission.accessibility", "permission.microphone",
                         "resources", "ready"};
    auto* title = child<QLabel>(window, "setupTitle");
    auto* primary = child<QPushButton>(window, "setupPrimary");
    auto* back = child<QPushButton>(window, "setupBack");
    auto* dots = child<QWidget>(window, "setupDots");
    ASSERT_TRUE(title && primary && back && dots);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(ids[i]);
        ASSERT_EQ(title->text().toStdString(), titles[i]);
        EXPECT_EQ(dots->accessibleName().toStdString(), "Step " + std::to_string(i + 1) + " of 6");
        EXPECT_EQ(back->isVisible(), i != 0 && i != 5);
        if (i > 0) {
            EXPECT_EQ(h.defaults.string("setup.step"), ids[i]);
        }
        if (i == 2) {
            // Accessibility is missing: the screen says so and offers to switch it on.
            EXPECT_EQ(primary->text(), "Allow Accessibility");
            EXPECT_TRUE(child<QLabel>(window, "setupFinding")->text().startsWith("Not yet"));
            screenshot(window, "setup-3-accessibility-missing");
            click(primary);
            EXPECT_EQ(h.permissions.requested.back(), PermissionKind::accessibility);
            EXPECT_FALSE(child<QPushButton>(window, "setupRelaunch")->isVisible());
            // Granted on the desktop: the window notices within about a second.
            h.permissions.states[PermissionKind::accessibility] = PermissionStatus::granted;
            // The check runs in the background; the harness runs its work.
            ASSERT_TRUE(waitFor(
                [&] {
                    h.runtime.drain();
                    return primary->text() == "Continue";
                },
                60000));
            EXPECT_TRUE(child<QLabel>(window, "setupGranted")->isVisible());
        }
        pump(300);
        const QImage shot = screenshot(window, "setup-" + std::to_string(i + 1) + "-" + ids[i]);
        EXPECT_EQ(shot.size(), QSize(600, 660) * window->devicePixelRatio());
        // The title is drawn in ink, the illustration fills its band, the current dot is dark.
        EXPECT_GT(inkPixels(shot, QRect(64, 360, 472, 60)), 150);
        EXPECT_GT(drawnPixels(shot, QRect(100, 60, 400, 250)), 800);
        const QPoint dot = dots->geometry().center();
        EXPECT_GT(inkPixels(shot, QRect(dot.x() - 60, dot.y() - 4, 120, 8)), 10);
        if (i == 2) {
            // Back, then forward again.
            click(back);
            EXPECT_EQ(title->text().toStdString(), titles[1]);
            click(primary);
            EXPECT_EQ(title->text().toStdString(), titles[2]);
        }
        if (i == 4) {
            EXPECT_FALSE(child<QLabel>(window, "setupHint")->text().isEmpty());
            // The speech model still downloads: the screen watches it, and stops when left.
            EXPECT_TRUE(setup->isWatchingDownloads());
            EXPECT_EQ(h.models.ensures, ensuresBefore);
        }
        if (i < 5) {
            click(primary);
            ASSERT_TRUE(waitFor([&] { return title->text().toStdString() == titles[i + 1]; }));
        }
        if (i == 4) {
            EXPECT_FALSE(setup->isWatchingDownloads());
            EXPECT_EQ(h.models.ensures, ensuresBefore + 1); // handed over to the stores once
        }
    }
    EXPECT_EQ(primary->text(), "Take me home");
    click(primary);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(app->hasFinishedSetup());
    EXPECT_FALSE(h.defaults.contains("setup.step"));
    EXPECT_EQ(h.models.ensures, ensuresBefore + 1); // never again after the models screen was left
}

TEST(SetupDesktop, FirstLaunchOpensSetupAndFinishingOpensTheLibrary)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    OnbIllustration::setReduceMotion(true);
    TempDir dir;
    AppHarness h(dir.path());
    h.permissions.states[PermissionKind::accessibility] = PermissionStatus::granted;
    h.windows.windows.clear(); // the shell below is the real window host
    // All granted and the models ready would count as set up already; a
    // stored screen says the user is halfway.
    h.defaults.setString("setup.step", "welcome");
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    QWidget* setup = shell.window("setup");
    ASSERT_TRUE(setup && !shell.window("library"));
    showAndWait(setup);
    auto* primary = child<QPushButton>(setup, "setupPrimary");
    for (int i = 0; i < 6; ++i) {
        const QString before = child<QLabel>(setup, "setupTitle")->text();
        click(primary);
        if (i < 5) {
            ASSERT_TRUE(waitFor([&] { return child<QLabel>(setup, "setupTitle")->text() != before; })) << i;
        }
    }
    ASSERT_TRUE(waitFor([&] {
        h.runtime.drain();
        return shell.window("library") && shell.window("library")->isVisible();
    }));
    EXPECT_TRUE(app->hasFinishedSetup());
    EXPECT_TRUE(waitFor([&] { return shell.window("setup") == nullptr; }));
    shell.shutDown();
}

// With the application's real X11 global shortcuts.
TEST(SettingsDesktop, PagesShortcutSheetAndReport)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    TempDir dir;
    AppHarness h(dir.path());
    h.defaults.setBool("hasFinishedSetup", true);
    const auto hotKeys = makeX11HotKeyService(h.defaults);
    h.hotKeyService = hotKeys.get();
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    QWidget* library = shell.window("library");
    ASSERT_TRUE(library);
    showAndWait(library);
    ASSERT_TRUE(app->hotKey() && app->hotKey()->isRegistered());

    // One Settings and one Help in the library window: the home view's own
    // (a second pair above it did nothing once the editor was open).
    const auto visibleCommands = [&](const QString& text) {
        int count = 0;
        for (QAbstractButton* b : library->findChildren<QAbstractButton*>())
            count += b->isVisible() && b->text() == text;
        return count;
    };
    EXPECT_EQ(visibleCommands("Settings"), 1);
    EXPECT_EQ(visibleCommands("Help"), 1);

    // Settings (the sidebar row) open on Cloud Storage.
    click(child<QWidget>(library, "settingsRow"));
    auto* settings = library->findChild<SettingsView*>("settings");
    ASSERT_TRUE(settings && settings->isVisible());
    EXPECT_EQ(child<QLabel>(settings, "settingsTitle")->text(), "Cloud Storage");
    EXPECT_TRUE(settings->rowText(SettingsPage::cloudSync).endsWith("Off"));
    EXPECT_TRUE(settings->rowText(SettingsPage::privacy).endsWith("On"));
    // Google Drive, OneDrive and Box: iCloud Drive can't exist on Linux and isn't offered.
    EXPECT_EQ(settings->findChildren<QFrame*>("cloudCard").size(), 3);
    for (auto* card : settings->findChildren<QFrame*>("cloudCard"))
        EXPECT_NE(card->accessibleName(), "iCloud Drive");
    // No sign-in in this harness: the Google card says the build can't sign in.
    for (auto* card : settings->findChildren<QFrame*>("cloudCard"))
        if (card->accessibleName() == "Google Drive") {
            EXPECT_EQ(card->findChild<QLabel*>("cloudSubtitle")->text().toStdString(),
                      "Google sign-in isn’t set up in this build of Quorva.");
        }
    QImage shot = screenshot(library, "settings-1-cloud");
    EXPECT_GT(inkPixels(shot, QRect(settings->mapTo(library, QPoint(248, 0)), QSize(700, 200))), 200);

    auto* list = child<QListWidget>(settings, "settingsPages");
    const auto clickRow = [&](SettingsPage page) {
        click(list->viewport(), list->visualItemRect(list->item(int(page))).center());
    };
    clickRow(SettingsPage::privacy);
    EXPECT_EQ(child<QLabel>(settings, "settingsTitle")->text(), "Privacy");
    auto* privacySwitch = child<QCheckBox>(settings, "privacySwitch");
    ASSERT_TRUE(privacySwitch && privacySwitch->isChecked());
    click(privacySwitch);
    // The badge follows the switch at once, and the setting is stored.
    EXPECT_TRUE(settings->rowText(SettingsPage::privacy).endsWith("Off"));
    EXPECT_EQ(h.defaults.boolValue("privacy.hideSignInDetails"), false);
    screenshot(library, "settings-2-privacy");

    clickRow(SettingsPage::about);
    EXPECT_EQ(child<QLabel>(settings, "settingsTitle")->text(), "About Quorva");
    EXPECT_TRUE(child<QLabel>(settings, "aboutVersion")->text().startsWith("Version 1.5"));
    screenshot(library, "settings-3-about");

    // "Permissions & Setup" opens the setup window on the first missing
    // permission, with the four screens of a finished setup.
    h.models.languageOn = false;
    click(child<QPushButton>(settings, "settingsSetup"));
    ASSERT_TRUE(waitFor([] { return topLevel("setup") != nullptr; }));
    QWidget* setup = topLevel("setup");
    pump(500);
    EXPECT_EQ(child<QLabel>(setup, "setupTitle")->text().toStdString(), "Highlight exactly what you click");
    EXPECT_EQ(child<QWidget>(setup, "setupDots")->accessibleName(), "Step 2 of 4");
    screenshot(setup, "setup-from-settings");
    click(child<QPushButton>(setup, "setupPrimary")); // Allow Accessibility: asks the desktop
    EXPECT_EQ(h.permissions.requested.back(), PermissionKind::accessibility);
    EXPECT_FALSE(h.defaults.contains("setup.step")); // a finished setup stores no screen
    setup->close();
    ASSERT_TRUE(waitFor([] { return topLevel("setup") == nullptr; }));
    EXPECT_FALSE(h.models.languageOn); // step-text improvement stays as the user left it

    // The shortcut sheet records Ctrl+Alt+Super+K from key presses.
    click(child<QPushButton>(settings, "settingsShortcuts"));
    ASSERT_TRUE(waitFor([] { return topLevel("shortcutSheet") != nullptr; }));
    auto* sheet = static_cast<ShortcutSheet*>(topLevel("shortcutSheet"));
    pump(500);
    screenshot(sheet, "shortcuts-1-sheet");
    // Each key cap of the four-key shortcuts stands apart, inside its area.
    const auto expectCapsApart = [&](const char* when) {
        for (const char* name : {"recordingKeyArea", "pasteKeyArea"}) {
            auto* area = child<QWidget>(sheet, name);
            const auto caps = area->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_EQ(caps.size(), 4) << name << " " << when;
            for (int i = 0; i < caps.size(); ++i) {
                EXPECT_TRUE(area->rect().contains(caps[i]->geometry())) << name << " cap " << i << " " << when;
                for (int j = i + 1; j < caps.size(); ++j)
                    EXPECT_FALSE(caps[i]->geometry().intersects(caps[j]->geometry()))
                        << name << ": " << caps[i]->text().toStdString() << " over "
                        << caps[j]->text().toStdString() << " " << when;
            }
        }
    };
    expectCapsApart("at first");
    click(child<QPushButton>(sheet, "recordingKeyArea"));
    ASSERT_TRUE(sheet->recorder(ShortcutKind::recording).isRecording());
    EXPECT_FALSE(app->hotKey()->isRegistered()); // suspended while listening
    screenshot(sheet, "shortcuts-2-listening");
    xdotool({"key", "--clearmodifiers", "ctrl+alt+super+k"});
    ASSERT_TRUE(waitFor([&] { return !sheet->recorder(ShortcutKind::recording).isRecording(); }));
    EXPECT_EQ(child<QLabel>(sheet, "recordingMessage")->text().toStdString(),
              "✔ Ctrl+Alt+Super+K is set. It works from any app.");
    EXPECT_EQ(app->shortcut().keyLabel, "K");
    EXPECT_EQ(app->shortcut().carbonModifiers, Shortcut::commandKeys);
    EXPECT_TRUE(app->hotKey()->isRegistered());
    pump(200);
    expectCapsApart("after a change"); // the caps are made anew while the sheet is showing
    screenshot(sheet, "shortcuts-3-saved");

    // While the paste recorder listens, Return is a candidate (refused) and doesn't press Done.
    click(child<QPushButton>(sheet, "pasteToggle"));
    ASSERT_TRUE(sheet->recorder(ShortcutKind::paste).isRecording());
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !sheet->recorder(ShortcutKind::paste).isRecording(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(child<QLabel>(sheet, "pasteMessage")->text().toStdString(),
              "⚠ Add Ctrl, Alt or Super so the shortcut doesn’t fire while you type.");
    EXPECT_EQ(app->pasteShortcut(), Shortcut::standardPaste());
    // Ctrl with one key belongs to the applications, Super with one key to
    // the desktop: both refused with the reason, the old shortcut kept.
    const std::pair<const char*, const char*> refused[] = {
        {"ctrl+s", "⚠ Ctrl+S is reserved: apps use it for Save. Try adding more keys, like Alt+Shift+Super+S."},
        {"super+l", "⚠ Super+L is reserved: the desktop already uses it for locking the screen. Try adding more "
                    "keys, like Alt+Shift+Super+L."},
    };
    for (const auto& [keys, message] : refused) {
        click(child<QPushButton>(sheet, "pasteToggle"));
        ASSERT_TRUE(sheet->recorder(ShortcutKind::paste).isRecording());
        xdotool({"key", "--clearmodifiers", keys});
        ASSERT_TRUE(waitFor([&] { return !sheet->recorder(ShortcutKind::paste).isRecording(); })) << keys;
        EXPECT_EQ(child<QLabel>(sheet, "pasteMessage")->text().toStdString(), message);
        EXPECT_EQ(app->pasteShortcut(), Shortcut::standardPaste());
        // The wrapped refusal is shown whole: the sheet grows to fit its lines,
        // and the buttons below stay below it.
        pump(200);
        auto* shown = child<QLabel>(sheet, "pasteMessage");
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << keys;
        const QRect onSheet(shown->mapTo(sheet, QPoint(0, 0)), shown->size());
        EXPECT_TRUE(sheet->rect().contains(onSheet)) << keys;
        auto* toggle = child<QPushButton>(sheet, "pasteToggle");
        EXPECT_GE(toggle->mapTo(sheet, QPoint(0, 0)).y(), onSheet.bottom()) << keys;
    }
    pump(200);
    screenshot(sheet, "shortcuts-4-reserved");
    // A bare Escape cancels and changes nothing.
    click(child<QPushButton>(sheet, "pasteKeyArea"));
    ASSERT_TRUE(sheet->recorder(ShortcutKind::paste).isRecording());
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !sheet->recorder(ShortcutKind::paste).isRecording(); }));
    EXPECT_TRUE(sheet->isVisible());
    // The paste recorder names where pasting starts: no menu holds it.
    EXPECT_EQ(child<QLabel>(sheet, "pasteMessage")->text().toStdString(),
              "Works from any app for 15 minutes after Copy for Markdown in a guide’s editor.");
    EXPECT_FALSE(sheet->listening().hotKeysSuspended());
    click(child<QPushButton>(sheet, "shortcutDone"));
    ASSERT_TRUE(waitFor([] { return topLevel("shortcutSheet") == nullptr; }));

    // The new shortcut starts a recording: the picker comes up, a display is picked.
    EXPECT_EQ(h.picker.shows, 0);
    xdotool({"key", "--clearmodifiers", "ctrl+alt+super+k"});
    ASSERT_TRUE(waitFor([&] {
        h.runtime.drain();
        return h.picker.shows == 1;
    })) << "phase " << int(app->phase().kind) << ", alert " << (app->alert() ? app->alert()->title : "none");
    h.picker.pick(RecordTarget::display(1));
    h.runtime.drain();
    EXPECT_TRUE(app->phase().is(RecordingPhase::Kind::recording));

    // Report an issue: this build has no service key, and says so.
    click(child<QPushButton>(settings, "settingsReport"));
    ASSERT_TRUE(waitFor([] { return topLevel("reportIssue") != nullptr; }));
    QWidget* report = topLevel("reportIssue");
    pump(300);
    EXPECT_TRUE(child<QLabel>(report, "reportUnavailable")->isVisible());
    EXPECT_FALSE(child<QPushButton>(report, "reportSubmit")->isEnabled());
    screenshot(report, "report-1-no-key");
    click(child<QPushButton>(report, "reportCancel"));
    ASSERT_TRUE(waitFor([] { return topLevel("reportIssue") == nullptr; }));
    EXPECT_FALSE(app->headerDialog().has_value());

    // Escape closes the settings.
    settings->activateWindow();
    settings->setFocus();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return library->findChild<SettingsView*>("settings") == nullptr; }));
    shell.shutDown();
}

// A sign-in that answers at once with an account and a folder with a link.
class InstantAuthorizer final : public IntegrationAuthorizer {
public:
    std::optional<std::string> connect(IntegrationProvider, const CancelFlagPtr&) override { return "ada@example.com"; }
    std::optional<StorageFolder> prepareStorage(IntegrationProvider, const std::optional<StorageFolder>&) override
    {
        StorageFolder folder;
        folder.id = "root";
        folder.name = "Quorva";
        folder.webURL = "https://drive.example.test/drive/folders/root";
        folder.subfolders = {{"guides", "g"}};
        return folder;
    }
    void disconnect(IntegrationProvider, bool revoke) override { revoked += revoke; }
    void abandon(IntegrationProvider, const CancelFlagPtr&) override {}
    int revoked = 0;
};

QPushButton* enabledButton(QWidget* root, const char* name)
{
    for (auto* button : root->findChildren<QPushButton*>(name))
        if (button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

QString googleSubtitle(QWidget* settings)
{
    for (auto* card : settings->findChildren<QFrame*>("cloudCard"))
        if (card->isVisible() && card->accessibleName() == "Google Drive")
            return card->findChild<QLabel*>("cloudSubtitle")->text();
    return {};
}

// The Cloud Storage page and the library's storage dialog over the one
// integrations store: connect from the page, see the account in both, and
// disconnect again.
TEST(SettingsDesktop, CloudStorageConnectsShowsTheAccountInBothPlacesAndDisconnects)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    TempDir dir;
    AppHarness h(dir.path());
    h.defaults.setBool("hasFinishedSetup", true);
    auto authorizer = std::make_shared<InstantAuthorizer>();
    h.integrationAuthorizer = authorizer;
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    QWidget* library = shell.window("library");
    ASSERT_TRUE(library);
    showAndWait(library);
    click(child<QWidget>(library, "settingsRow"));
    auto* settings = library->findChild<SettingsView*>("settings");
    ASSERT_TRUE(settings && settings->isVisible());
    EXPECT_EQ(googleSubtitle(settings).toStdString(), "Save your guides to a Quorva folder in your Google Drive.");

    QPushButton* connectButton = enabledButton(settings, "cloudPrimary");
    ASSERT_TRUE(connectButton);
    EXPECT_EQ(connectButton->text(), "Connect");
    click(connectButton);
    EXPECT_EQ(app->integrations().connection(IntegrationProvider::googleDrive).kind,
              IntegrationConnection::Kind::authorizing);
    h.runtime.drain(); // the sign-in ends
    ASSERT_TRUE(waitFor([&] { return googleSubtitle(settings) == "Connected as ada@example.com."; }))
        << googleSubtitle(settings).toStdString();
    EXPECT_EQ(h.defaults.object("integrations.connected")->value("googleDrive", ""), "ada@example.com");
    EXPECT_TRUE(enabledButton(settings, "cloudPrimary") == nullptr) << "nothing to connect any more";
    EXPECT_TRUE(settings->rowText(SettingsPage::cloudSync).endsWith("On"))
        << settings->rowText(SettingsPage::cloudSync).toStdString();
    pump(300);
    screenshot(library, "settings-cloud-connected");

    // The library's storage dialog shows the same account and the count.
    app->setHeaderDialog(HeaderDialog::integrations);
    ASSERT_TRUE(waitFor([] { return topLevel("integrationsDialog") != nullptr; }));
    QWidget* dialog = topLevel("integrationsDialog");
    pump(500);
    h.runtime.drain(); // the storage check it starts on showing
    pump(300);
    EXPECT_EQ(child<QLabel>(dialog, "connectedPill")->text().toStdString(), "\u2713 1 connected.");
    auto* googleCard = child<QFrame>(dialog, "card-googleDrive");
    ASSERT_TRUE(googleCard);
    EXPECT_EQ(child<QLabel>(googleCard, "status")->text().toStdString(), "\u25CF Connected");
    EXPECT_EQ(child<QLabel>(googleCard, "folderHeading")->text().toStdString(),
              "Guides are saved to \u201CQuorva\u201D in your My Drive");
    screenshot(dialog, "integrations-dialog-connected");
    static_cast<QDialog*>(dialog)->reject();
    ASSERT_TRUE(waitFor([&] { return !app->headerDialog(); }));

    // Disconnect on the page: the card offers Connect again and the grant is withdrawn.
    QPushButton* disconnect = nullptr;
    for (auto* button : settings->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == "Disconnect")
            disconnect = button;
    ASSERT_TRUE(disconnect);
    click(disconnect);
    h.runtime.drain();
    ASSERT_TRUE(waitFor([&] { return enabledButton(settings, "cloudPrimary") != nullptr; }));
    EXPECT_EQ(googleSubtitle(settings).toStdString(), "Save your guides to a Quorva folder in your Google Drive.");
    EXPECT_EQ(authorizer->revoked, 1);
    EXPECT_TRUE(h.defaults.object("integrations.connected")->empty());
}

// The kept remote document switches Box off: the library's storage dialog
// has no Box card, the others stay in their order. The settings' Cloud
// Storage page keeps its fixed list; it does not read the remote document.
TEST(SettingsDesktop, ProviderSwitchedOffRemotelyIsLeftOutOfTheStorageDialog)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    TempDir dir;
    AppHarness h(dir.path());
    h.defaults.setBool("hasFinishedSetup", true);
    h.defaults.setData("remoteConfig.cache", R"({"schemaVersion":1,"integrations":{"box":false,"oneDrive":true}})");
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    QWidget* library = shell.window("library");
    ASSERT_TRUE(library);
    showAndWait(library);

    app->setHeaderDialog(HeaderDialog::integrations);
    ASSERT_TRUE(waitFor([] { return topLevel("integrationsDialog") != nullptr; }));
    QWidget* dialog = topLevel("integrationsDialog");
    pump(300);
    std::vector<std::string> cards;
    for (auto* card : dialog->findChildren<QFrame*>())
        if (card->objectName().startsWith("card-") && card->isVisible())
            cards.push_back(card->objectName().toStdString());
    EXPECT_EQ(cards, (std::vector<std::string>{"card-googleDrive", "card-oneDrive"}));
    EXPECT_EQ(child<QFrame>(dialog, "card-box"), nullptr);
    screenshot(dialog, "integrations-dialog-box-switched-off");
    static_cast<QDialog*>(dialog)->reject();
    ASSERT_TRUE(waitFor([&] { return !app->headerDialog(); }));

    // Settings: the page's own fixed list, Box included.
    click(child<QWidget>(library, "settingsRow"));
    auto* settings = library->findChild<SettingsView*>("settings");
    ASSERT_TRUE(settings && settings->isVisible());
    std::vector<std::string> settingsCards;
    for (auto* card : settings->findChildren<QFrame*>("cloudCard"))
        settingsCards.push_back(card->accessibleName().toStdString());
    EXPECT_NE(std::find(settingsCards.begin(), settingsCards.end(), "Box"), settingsCards.end());
}

// The pinned-guides window can't be made smaller than 560 by 360: a resize
// to 300 by 200 asked through the window system is held at that minimum.
TEST(SettingsDesktop, PinnedGuidesWindowKeepsItsMinimumSize)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    TempDir dir;
    AppHarness h(dir.path());
    h.defaults.setBool("hasFinishedSetup", true);
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    shell.openWindow("pins");
    QWidget* pins = shell.window("pins");
    ASSERT_TRUE(pins);
    showAndWait(pins);
    ASSERT_TRUE(waitFor([&] { return pins->width() == AppShell::kPinsWidth; }));
    xdotool({"windowsize", QString::number(pins->winId()), "300", "200"});
    // The window answers the request one way or the other: held at the minimum or shrunk.
    ASSERT_TRUE(waitFor([&] { return pins->width() != AppShell::kPinsWidth; })) << pins->width();
    pump(300);
    EXPECT_GE(pins->width(), 560);
    EXPECT_GE(pins->height(), 360);
    EXPECT_EQ(pins->minimumSize(), QSize(560, 360));
}

// The keyring of the report's prefill cases: the Google credential or nothing.
class ReportPrefillKeyring final : public SecretStore {
public:
    std::string service() const override { return "test.report-prefill"; }
    std::optional<std::string> read(const std::string& account) override
    {
        return account == GoogleCredentialStore::kAccount ? item : std::nullopt;
    }
    ItemStatus itemStatus(const std::string&) override { return item ? ItemStatus::present : ItemStatus::absent; }
    void write(const std::string&, const std::string& data) override { item = data; }
    void remove(const std::string&) override { item.reset(); }
    std::optional<std::string> item;
};

struct ReportPrefillCase {
    std::string label;
    std::optional<std::string> displayName;
    std::optional<std::string> email;
    bool saved;
    std::string name;
    std::string address;
    std::string focus;
};

// The report opened from the library starts with the saved Google account's
// name and e-mail, the focus in the first field still to fill.
TEST(ReportDesktop, OpensFilledFromTheSavedGoogleAccount)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    const std::vector<ReportPrefillCase> cases{
        {"name and e-mail", "Ada Lovelace", "ada@example.com", true, "Ada Lovelace", "ada@example.com", "reportDetails"},
        {"e-mail only", std::nullopt, "ada@example.com", true, "", "ada@example.com", "reportName"},
        {"no saved account", std::nullopt, std::nullopt, false, "", "", "reportName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        AppHarness h(dir.path());
        h.defaults.setBool("hasFinishedSetup", true);
        auto keyring = std::make_shared<ReportPrefillKeyring>();
        if (c.saved)
            keyring->item = GoogleCredential{"rt-1", "at-1", std::chrono::system_clock::now() + std::chrono::hours(1),
                                             {}, c.email, c.displayName}
                                .encode();
        GoogleAuthorizer::Services services;
        services.keychain = keyring;
        h.integrationAuthorizer = std::make_shared<GoogleAuthorizer>(services);
        auto app = h.make();
        AppShell shell(h.defaults);
        shell.launch(*app);
        QWidget* library = shell.window("library");
        ASSERT_TRUE(library);
        showAndWait(library);
        app->setHeaderDialog(HeaderDialog::reportIssue);
        ReportIssueDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<ReportIssueDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        pump(300);
        EXPECT_EQ(child<QLineEdit>(dialog, "reportName")->text().toStdString(), c.name);
        EXPECT_EQ(child<QLineEdit>(dialog, "reportEmail")->text().toStdString(), c.address);
        ASSERT_TRUE(dialog->focusWidget());
        EXPECT_EQ(dialog->focusWidget()->objectName().toStdString(), c.focus);
        dialog->reject();
        ASSERT_TRUE(waitFor([&] { return !app->headerDialog(); }));
    }
}

TEST(ReportDesktop, TypedReportReachesTheLocalServerSigned)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    const auto make = [&](const LocalServer& server) {
        ReportIssueDialog::Model model;
        model.service.baseURL = server.url();
        model.service.signingKey = key;
        model.service.supportAddress = "help@example.com";
        model.service.allowLoopbackHttpForTests = true;
        model.links.supportAddress = "help@example.com";
        model.appVersion = "1.5";
        model.systemVersion = "Test OS, kernel 1.2.3";
        model.now = [] { return 1700000000.0; };
        return new ReportIssueDialog(model);
    };
    // First the service refuses with an empty message: the fallback sentence shows.
    {
        LocalServer refusing(500, R"({"error":""})");
        auto* dialog = make(refusing);
        showAndWait(dialog);
        auto* submit = child<QPushButton>(dialog, "reportSubmit");
        EXPECT_FALSE(submit->isEnabled());
        click(child<QWidget>(dialog, "reportName"));
        xdotool({"type", "--delay", "20", "Ann Example"});
        click(child<QWidget>(dialog, "reportEmail"));
        xdotool({"type", "--delay", "20", " ann@example.com "});
        click(child<QWidget>(dialog, "reportDetails"));
        xdotool({"type", "--delay", "20", "Saving freezes the window."});
        pump(300);
        ASSERT_TRUE(submit->isEnabled());
        screenshot(dialog, "report-2-filled");
        click(submit);
        ASSERT_TRUE(waitFor([&] { return child<QLabel>(dialog, "reportError")->isVisible(); }, 60000));
        EXPECT_EQ(child<QLabel>(dialog, "reportError")->text().toStdString(),
                  "⚠ Something went wrong (500). Please try again, or email help@example.com.");
        EXPECT_EQ(child<QLineEdit>(dialog, "reportName")->text(), "Ann Example"); // the form stays filled
        screenshot(dialog, "report-3-refused");
        delete dialog;
    }
    LocalServer server(204, "");
    auto* dialog = make(server);
    showAndWait(dialog);
    child<QLineEdit>(dialog, "reportName")->setText("Ann Example");
    child<QLineEdit>(dialog, "reportEmail")->setText(" ann@example.com ");
    click(child<QWidget>(dialog, "reportDetails"));
    xdotool({"type", "--delay", "20", "Saving freezes the window."});
    click(child<QCheckBox>(dialog, "reportVersions")); // no version details
    click(child<QPushButton>(dialog, "reportSubmit"));
    ASSERT_TRUE(waitFor([&] { return dialog->isSent(); }, 60000));
    ASSERT_TRUE(server.received);
    EXPECT_EQ(server.request.path, "/v1/reports");
    EXPECT_EQ(server.request.headers["x-quorva-timestamp"], "1700000000");
    EXPECT_EQ(server.request.headers["x-quorva-signature"], requestSignature(key, "1700000000", server.request.body));
    EXPECT_EQ(server.request.body,
              R"({"name":"Ann Example","email":"ann@example.com","description":"Saving freezes the window."})");
    EXPECT_EQ(child<QLabel>(dialog, "reportThanks")->text().toStdString(),
              "We read every report. If we need more details, we’ll email you at ann@example.com.");
    screenshot(dialog, "report-4-thanks");
    delete dialog;
}

} // namespace
} // namespace quorva::test

namespace quorva::test {
namespace {

// The three settings pages fit their list: it shows no scroll bar, whatever
// size the library window has (it opens over the screen's whole work area).
TEST(SettingsDesktop, PageListShowsNoScrollBarInAWholeScreenWindow)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    TempDir dir;
    AppHarness h(dir.path());
    h.defaults.setBool("hasFinishedSetup", true);
    auto app = h.make();
    AppShell shell(h.defaults);
    shell.launch(*app);
    QWidget* library = shell.window("library");
    ASSERT_TRUE(library);
    library->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    showAndWait(library);
    xdotool({"key", "ctrl+comma"});
    auto* settings = library->findChild<SettingsView*>("settings");
    ASSERT_TRUE(waitFor([&] { return (settings = library->findChild<SettingsView*>("settings")) && settings->isVisible(); }));
    pump(300);
    auto* list = child<QListWidget>(settings, "settingsPages");
    ASSERT_TRUE(list);
    screenshot(library, "settings-whole-screen");
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (int row = 0; row < list->count(); ++row)
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row)))) << "row " << row;
    shell.shutDown();
}

// A long paste into the Email field with the name filled in: the field keeps
// an address's worth of it and the window stays (a backtracking check of the
// whole text ran out of stack and ended the application).
TEST(ReportDesktop, AHugePastedAddressIsCutAndRefused)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    ReportIssueDialog::Model model;
    model.links.supportAddress = "help@example.com";
    QPointer<ReportIssueDialog> dialog = new ReportIssueDialog(model);
    showAndWait(dialog);
    click(child<QWidget>(dialog, "reportName"));
    xdotool({"type", "--delay", "20", "Ann"});
    QApplication::clipboard()->setText(QString(30000, 'a') + "@example.com");
    pump(200);
    click(child<QWidget>(dialog, "reportEmail"));
    xdotool({"key", "--clearmodifiers", "ctrl+v"});
    auto* email = child<QLineEdit>(dialog, "reportEmail");
    ASSERT_TRUE(waitFor([&] { return !email->text().isEmpty(); }));
    pump(300);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(email->text().size(), int(kEmailInputLimit)) << "the paste is cut to the field's length";
    EXPECT_FALSE(child<QPushButton>(dialog, "reportSubmit")->isEnabled());
    delete dialog.data();
}

// The support address is a setting: one with more riding along (an
// attachment, another recipient) is never handed to the mail program, and
// the user reads why nothing opened.
TEST(SettingsDesktop, ASupportAddressThatIsNotPlainIsNotOpened)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    for (const auto& [address, opens] : std::vector<std::pair<std::string, bool>>{
             {"help@example.com", true}, {"help@example.com?attach=/home/ann/.ssh/id_rsa", false},
             {"help?attach=/etc/passwd@example.com", false}}) {
        SCOPED_TRACE(address);
        std::vector<std::string> opened;
        SettingsView::Model model;
        model.openAddress = [&](const std::string& a) { opened.push_back(a); };
        model.links.supportAddress = address;
        auto* view = new SettingsView(model);
        view->resize(900, 600);
        showAndWait(view);
        click(child<QPushButton>(view, "settingsContactSupport"));
        auto* refused = view->findChild<QMessageBox*>("supportAddressRefused");
        if (opens) {
            EXPECT_EQ(opened, std::vector<std::string>{"mailto:" + address});
            EXPECT_FALSE(refused);
        } else {
            EXPECT_TRUE(opened.empty());
            ASSERT_TRUE(refused);
            EXPECT_TRUE(refused->isVisible());
            EXPECT_EQ(refused->text().toStdString(), MakerLinks::supportAddressRefused);
        }
        // The report's footer offers a link only to a plain address.
        ReportIssueDialog::Model report;
        report.links.supportAddress = address;
        ReportIssueDialog dialog(report);
        auto* footer = child<QLabel>(&dialog, "reportFooter");
        EXPECT_EQ(footer->text().contains("href"), opens);
        delete view;
    }
}


// A screen change as a person makes it: the pointer on Continue fades the
// button's fill; the click brings the next screen's texts in over the old
// ones, and the wide dot slides to the next place. With reduced motion each
// is in its end state at once; otherwise each gets there.
void setupScreenChangeMotion(bool reduceMotion, const std::string& shotName)
{
    DesktopAppearance::instance().setReduceMotionVariable(reduceMotion);
    TempDir dir;
    AppHarness h(dir.path());
    h.permissions.states = {{PermissionKind::screenRecording, PermissionStatus::granted}};
    auto app = h.make();
    QWidget* window = makeSetupWindow(*app, h.defaults, [] {});
    std::unique_ptr<QWidget> owner(window);
    auto* setup = dynamic_cast<SetupWindow*>(window);
    ASSERT_TRUE(setup);
    showAndWait(window);
    auto* title = child<QLabel>(window, "setupTitle");
    OnbPrimaryButton* primary = setup->primaryButton();
    ASSERT_TRUE(title && primary);
    ASSERT_EQ(title->text().toStdString(), "Welcome to Quorva");
    // The pointer away from the window first (an earlier window may have left it on the button).
    xdotool({"mousemove", "--sync", "1915", "1075"});
    ASSERT_TRUE(waitFor([&] { return !setup->isMoving() && !primary->underMouse(); }));
    EXPECT_EQ(setup->dotPosition(), 0);
    EXPECT_EQ(primary->hoverLevel(), 0);

    // The pointer on the button: the hover fade.
    const QPoint on = primary->mapToGlobal(primary->rect().center());
    xdotool({"mousemove", "--sync", QString::number(on.x()), QString::number(on.y())});
    ASSERT_TRUE(waitFor([&] { return primary->underMouse(); })) << "the pointer never reached the button";
    if (reduceMotion) {
        EXPECT_EQ(primary->hoverLevel(), 1) << "hovered at once";
        EXPECT_FALSE(primary->isFading());
    } else {
        ASSERT_TRUE(waitFor([&] { return primary->hoverLevel() == 1 && !primary->isFading(); }));
    }
    EXPECT_DOUBLE_EQ(onbPrimaryFillOpacity(primary->isEnabled(), primary->hoverLevel()), 0.88);

    // Continue: the next screen.
    click(primary);
    ASSERT_TRUE(waitFor([&] { return title->text().toStdString() == "Let Quorva see your screen"; }));
    const auto settled = [&] { return !setup->isFadingText() && setup->textOpacity() == 1 && setup->dotPosition() == 1; };
    if (reduceMotion)
        EXPECT_TRUE(settled()) << "texts and dot there at once: " << setup->textOpacity() << " " << setup->dotPosition();
    else
        ASSERT_TRUE(waitFor(settled)) << setup->textOpacity() << " " << setup->dotPosition();
    EXPECT_EQ(h.defaults.string("setup.step"), "permission.screenRecording");

    // The pointer away: the fill fades back.
    xdotool({"mousemove", "--sync", "1915", "1075"});
    ASSERT_TRUE(waitFor([&] { return !primary->underMouse(); }));
    if (reduceMotion)
        EXPECT_EQ(primary->hoverLevel(), 0);
    else
        ASSERT_TRUE(waitFor([&] { return primary->hoverLevel() == 0 && !primary->isFading(); }));

    pump(200);
    const QImage shot = screenshot(window, shotName);
    // The new title is drawn in full ink, and the wide dark dot stands in the second place.
    EXPECT_GT(inkPixels(shot, QRect(64, 360, 472, 60)), 150);
    auto* dots = child<QWidget>(window, "setupDots");
    const QRect dotsArea = dots->geometry();
    // Six dots: 18 + 5 × 7 + 5 × 8 = 93 wide, centred; the second starts 7 + 8 in.
    const int left = dotsArea.center().x() - 93 / 2;
    EXPECT_GT(inkPixels(shot, QRect(left + 15, dotsArea.top() + 2, 18, 6)), 20) << "the second dot is the wide one";
    EXPECT_LT(inkPixels(shot, QRect(left, dotsArea.top() + 2, 7, 6)), 4) << "the first is a small light one again";

    // Back: the change the other way is stated at once too (or slides back).
    click(child<QPushButton>(window, "setupBack"));
    ASSERT_TRUE(waitFor([&] { return title->text().toStdString() == "Welcome to Quorva"; }));
    const auto home = [&] { return !setup->isMoving() && setup->dotPosition() == 0 && setup->textOpacity() == 1; };
    if (reduceMotion)
        EXPECT_TRUE(home());
    else
        ASSERT_TRUE(waitFor(home));
    DesktopAppearance::instance().setReduceMotionVariable(false);
}

TEST(SetupDesktop, ScreenChangeFadesTheTextsSlidesTheDotAndFadesTheHover)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    setupScreenChangeMotion(false, "setup-motion-settled");
}

TEST(SetupDesktop, WithReducedMotionAScreenChangeIsThereAtOnce)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    setupScreenChangeMotion(true, "setup-motion-reduced");
}

// A screen change starts the fade and the slide in the same turn (without
// waiting for anything); with reduced motion that same turn ends them.
TEST(SetupDesktop, AScreenChangeStartsItsMotionOnlyWhenMotionIsAllowed)
{
    if (!haveDesktop())
        GTEST_SKIP() << "No X display: run under the test desktop (desktop-run).";
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced" : "moving");
        DesktopAppearance::instance().setReduceMotionVariable(reduce);
        TempDir dir;
        AppHarness h(dir.path());
        auto app = h.make();
        std::unique_ptr<QWidget> window(makeSetupWindow(*app, h.defaults, [] {}));
        auto* setup = dynamic_cast<SetupWindow*>(window.get());
        showAndWait(window.get());
        ASSERT_TRUE(waitFor([&] { return !setup->isMoving(); }));
        setup->primaryButton()->click(); // Continue, in this same turn
        EXPECT_EQ(setup->flow().index(), 1);
        EXPECT_EQ(setup->isFadingText(), !reduce);
        EXPECT_EQ(setup->dotPosition() == 1, reduce);
        ASSERT_TRUE(waitFor([&] { return !setup->isMoving(); }));
        EXPECT_EQ(setup->dotPosition(), 1);
        EXPECT_EQ(setup->textOpacity(), 1);
    }
    DesktopAppearance::instance().setReduceMotionVariable(false);
}

} // namespace
} // namespace quorva::test
