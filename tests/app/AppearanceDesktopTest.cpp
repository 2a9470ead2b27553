// Light and dark on the test display: the windows follow the desktop's
// colour scheme as a (fake) settings portal on a private bus changes it,
// without being made again. Each window is photographed in both appearances
// for a look, and its pixels on the screen are checked after the switch.

#include "app/AppFakes.h"

#include "look/DesktopAppearance.h"
#include "app/LibraryWiring.h"
#include "app/SettingsWiring.h"
#include "look/SharedLook.h"
#include "document/DocumentFixture.h"
#include "editor/GuideEditorView.h"
#include "editor/HiddenAreasPopover.h"
#include "editor/StepPictureView.h"
#include "look/ToggleSwitch.h"
#include "export/ExportPublishing.h"
#include "export/ExportSheet.h"
#include "library/GuideThumbnail.h"
#include "library/HomeView.h"
#include "library/IntegrationsDialog.h"
#include "publish/GuidePublisher.h"
#include "publish/IntegrationStore.h"
#include "publish/IntegrationsList.h"
#include "library/EmptyGuidesIllustration.h"
#include "setup/OnbIllustration.h"
#include "setup/SettingsView.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWindow>

#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace quorva::test {
namespace {

bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

void pause(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

QString shotPath(const QString& name)
{
    const QByteArray chosen = qgetenv("QUORVA_SCREENSHOT_DIR");
    QDir dir(chosen.isEmpty() ? QDir::temp().filePath("quorva-appearance-shots") : QString::fromLocal8Bit(chosen));
    dir.mkpath(".");
    return dir.filePath(name + ".png");
}

// The settings portal's colour scheme, answered and announced.
class SchemePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 2;
    bool knowsAnimations = true;

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme")
            return QDBusVariant(QVariant::fromValue(scheme));
        if (nameSpace == "org.gnome.desktop.interface" && key == "enable-animations" && knowsAnimations)
            return QDBusVariant(QVariant::fromValue(true));
        sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return {};
    }
};

// An XSETTINGS manager of our own on the display: one integer setting.
class XSettingsOwner {
public:
    XSettingsOwner()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        selection_ = atom("_XSETTINGS_S0");
        settings_ = atom("_XSETTINGS_SETTINGS");
    }
    ~XSettingsOwner()
    {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
    // Writes Gtk/EnableAnimations and (the first time) takes the selection and announces it.
    void enableAnimations(bool on)
    {
        QByteArray data;
        auto card32 = [&data](quint32 v) {
            char b[4];
            qToLittleEndian(v, b);
            data.append(b, 4);
        };
        data.append('\0').append(3, '\0');
        card32(++serial_);
        card32(1);
        const QByteArray name = "Gtk/EnableAnimations";
        data.append('\0').append('\0');
        const quint16 length = quint16(name.size());
        char l[2];
        qToLittleEndian(length, l);
        data.append(l, 2).append(name);
        while (data.size() % 4)
            data.append('\0');
        card32(serial_);
        card32(on ? 1 : 0);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, settings_, settings_, 8,
                            quint32(data.size()), data.constData());
        if (!owned_) {
            xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = screen_->root;
            event.type = atom("MANAGER");
            event.data.data32[0] = XCB_CURRENT_TIME;
            event.data.data32[1] = selection_;
            event.data.data32[2] = window_;
            xcb_send_event(connection_, false, screen_->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
            owned_ = true;
        }
        // A round trip: the server has done all of the above before we go on.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, false, quint16(strlen(name)), name),
                                            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_ = 0, settings_ = 0;
    quint32 serial_ = 0;
    bool owned_ = false;
};

// The share of an image's pixels that are light (a light patch in a dark window).
double lightShare(const QImage& image)
{
    qint64 light = 0, all = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            ++all;
            if (QColor(image.pixel(x, y)).lightness() > 200)
                ++light;
        }
    return all ? double(light) / double(all) : 0;
}

struct Shown {
    QString name;
    QWidget* window;
    QPoint sample; // a point of the window's background
    // Checks of the window's own parts in an appearance (dark: true).
    std::function<void(bool)> parts = {};
};

// The lightness of a widget's drawing at a point (in its own coordinates).
int lightnessAt(QWidget* widget, QPoint at)
{
    const QImage drawn = widget->grab().toImage();
    return QColor(drawn.pixel(at * drawn.devicePixelRatio())).lightness();
}

// The lightest (dark) or darkest (light) opaque ink of a symbol's pixmap.
int symbolInk(const QPixmap& pixmap, bool dark)
{
    const QImage symbol = pixmap.toImage();
    int best = dark ? 0 : 255;
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x) {
            const QColor c = QColor::fromRgba(symbol.pixel(x, y));
            if (c.alpha() >= 200)
                best = dark ? std::max(best, c.lightness()) : std::min(best, c.lightness());
        }
    return best;
}

class AppearanceDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtApplication();
        if (QGuiApplication::platformName() != "xcb" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "Needs the X test display (run under desktop-run with QT_QPA_PLATFORM=xcb).";
        OnbIllustration::setReduceMotion(true); // still pictures
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments({QString::fromStdString("--config-file=" + bareBusConfig()), "--nofork", "--print-address=1"});
        daemon_.start();
        ASSERT_TRUE(daemon_.waitForStarted(60000));
        ASSERT_TRUE(waitUntil([this] { return daemon_.canReadLine(); }));
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        portalBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "schemePortal"));
        clientBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "schemeClient"));
        ASSERT_TRUE(portalBus_->registerObject("/org/freedesktop/portal/desktop", &portal_,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus_->registerService("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override
    {
        auto& appearance = DesktopAppearance::instance();
        appearance.stop();
        waitUntil([&] { return appearance.portalSettled(); });
        portalBus_.reset();
        clientBus_.reset();
        QDBusConnection::disconnectFromBus("schemePortal");
        QDBusConnection::disconnectFromBus("schemeClient");
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(60000);
        }
    }
    void announce(uint scheme)
    {
        portal_.scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        ASSERT_TRUE(portalBus_->send(signal));
    }
    static void present(QWidget* window, QPoint at)
    {
        window->move(at);
        window->show();
        window->raise();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    }
    // The window as the X server has it now (what the person sees).
    static QImage onScreen(QWidget* window)
    {
        return window->screen()->grabWindow(window->winId()).toImage();
    }

    QProcess daemon_;
    SchemePortal portal_;
    std::unique_ptr<QDBusConnection> portalBus_, clientBus_;
};

TEST_F(AppearanceDesktop, WindowsTurnDarkAndBackLiveWithTheDesktop)
{
    auto& appearance = DesktopAppearance::instance();
    portal_.scheme = 2;
    appearance.start(*clientBus_, 60000);
    ASSERT_TRUE(waitUntil([&] { return appearance.portalSettled(); }));
    ASSERT_FALSE(appearance.dark());

    // The application state with two guides, for the library, settings and setup.
    TempDir dir;
    AppHarness h(dir.path());
    for (int i = 0; i < 2; ++i) {
        const Uuid id = Uuid::random();
        writeRecording(h.store, id, false, 2, 30.0 + i);
        sharedJSONEncoder().write(makeGuide(id, {draftStep("Click Save"), draftStep("Click Close", 1)},
                                            i ? "Send the weekly report" : "Pay an invoice"),
                                  h.store.folderFor(id) / RecordingFiles::guide);
    }
    auto app = h.make();
    app->finishSetup();
    AppLibraryHost host(*app, h.defaults);

    std::vector<Shown> shown;
    QWidget library;
    library.setWindowTitle("Library");
    auto* libraryLayout = new QVBoxLayout(&library);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    auto* home = new HomeView(host, {}, &library);
    libraryLayout->addWidget(home);
    library.resize(1100, 700);
    present(&library, {20, 20});
    home->thumbnails().waitForDone();
    shown.push_back({"library", &library, {library.width() - 40, library.height() - 20}});

    // The editor over a recording folder of its own.
    RecordingFolder folder(2, QSize(1200, 750));
    folder.guide.steps = {frameStep(0, 0, "Open the settings"), frameStep(1, 1, "Save")};
    folder.save();
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
    QMainWindow editor;
    editor.resize(1300, 850);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    session.guideTitle = folder.guide.title;
    session.stepCount = 2;
    EditorHost editorHost;
    editorHost.closeEditor = [] {};
    auto* editorView = new GuideEditorView(editorHost, session, document.get(), &editor);
    editor.setCentralWidget(editorView);
    present(&editor, {60, 40});
    auto* picture = editor.findChild<StepPictureView*>("stepPicture");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(waitUntil([&] { return picture->hasPicture(); }));
    // The inspector's switches that are off: their track is no light patch in the dark.
    const auto offSwitches = [&] {
        std::vector<ToggleSwitch*> off;
        for (auto* toggle : editor.findChildren<ToggleSwitch*>())
            if (toggle->isVisible() && !toggle->isChecked())
                off.push_back(toggle);
        return off;
    };
    ASSERT_FALSE(offSwitches().empty()) << "the editor shows a switch that is off";
    shown.push_back({"editor", &editor, {editor.width() - 20, editor.height() - 20}, [&](bool dark) {
                         for (auto* toggle : offSwitches()) {
                             // Right of the knob, on the track.
                             const int track = lightnessAt(toggle, {toggle->width() / 2 + 8, toggle->height() / 2});
                             if (dark)
                                 EXPECT_LT(track, 110) << toggle->accessibleName().toStdString();
                             else
                                 EXPECT_GT(track, 170) << toggle->accessibleName().toStdString();
                         }
                     }});

    // The export sheet for that guide.
    UserDefaults exportDefaults = UserDefaults::inMemory();
    exportDefaults.setString("exportFolder", dir.path().string());
    IntegrationStore integrations(exportDefaults);
    GuidePublisher publisher(exportDefaults);
    ExportSheetContext context;
    context.guides = {{session, std::nullopt, std::nullopt}};
    context.defaults = &exportDefaults;
    context.publishing = std::make_shared<PublisherPublishing>(publisher, integrations);
    context.alert = [](const std::string&, const std::string&) {};
    context.reveal = [](const std::filesystem::path&) {};
    ExportSheet sheet(std::move(context), ExportSheetPurpose::exportFile);
    present(&sheet, {100, 60});
    shown.push_back({"export-sheet", &sheet, {sheet.width() - 12, 12}});

    // The settings, on their cloud storage page beside the integrations list.
    std::unique_ptr<SettingsView> settings(makeSettingsView(*app, h.defaults, nullptr, [] {}));
    settings->resize(900, 620);
    present(settings.get(), {140, 80});
    // Its providers' Connect buttons (enabled or not) keep a dark fill in the dark.
    ASSERT_FALSE(settings->findChildren<QPushButton*>("cloudPrimary").isEmpty());
    shown.push_back({"settings", settings.get(), {settings->width() - 20, settings->height() - 20}, [&](bool dark) {
                         for (auto* button : settings->findChildren<QPushButton*>("cloudPrimary")) {
                             const int fill = lightnessAt(button, {5, button->height() / 2});
                             SCOPED_TRACE(button->text().toStdString() + (button->isEnabled() ? "" : " (disabled)"));
                             if (dark)
                                 EXPECT_LT(fill, 120) << "a light button in the dark settings";
                             else
                                 EXPECT_GT(fill, 100);
                         }
                     }});

    IntegrationsList list(integrations, {IntegrationProvider::googleDrive, IntegrationProvider::oneDrive,
                                         IntegrationProvider::box, IntegrationProvider::iCloudDrive},
                          2, nullptr);
    list.resize(640, 360);
    present(&list, {180, 100});
    shown.push_back({"integrations", &list, {list.width() - 6, list.height() - 6}});

    // The cloud storage dialog, with one provider connected (its pill shows).
    integrations.setConnection(IntegrationProvider::googleDrive, IntegrationConnection::connected("ada@example.com"));
    IntegrationsDialog storage(integrations,
                               {IntegrationProvider::googleDrive, IntegrationProvider::oneDrive,
                                IntegrationProvider::box, IntegrationProvider::iCloudDrive},
                               nullptr);
    present(&storage, {160, 90});
    auto* pill = storage.findChild<QLabel*>("connectedPill");
    auto* tile = storage.findChild<QLabel*>("storageTile");
    auto* note = storage.findChild<QLabel*>("privacyNote");
    ASSERT_TRUE(pill && tile && note);
    ASSERT_TRUE(pill->isVisible());
    shown.push_back({"storage-dialog", &storage, {storage.width() - 12, storage.height() - 12}, [&](bool dark) {
                         const int pillFill = lightnessAt(pill, {4, pill->height() / 2});
                         const int noteFill = lightnessAt(note, {4, 4});
                         const int header = lightnessAt(&storage, {storage.width() - 80, 8});
                         const int glyph = symbolInk(tile->pixmap(), dark);
                         if (dark) {
                             EXPECT_LT(pillFill, 90) << "the connected pill";
                             EXPECT_LT(noteFill, 90) << "the privacy note";
                             EXPECT_LT(header, 90) << "the header band";
                             EXPECT_GT(glyph, 130) << "the cloud symbol is drawn in a light ink";
                         } else {
                             EXPECT_GT(pillFill, 200);
                             EXPECT_GT(noteFill, 200);
                             EXPECT_GT(header, 200);
                             EXPECT_LT(glyph, 120);
                         }
                     }});

    std::unique_ptr<QWidget> setup(makeSetupWindow(*app, h.defaults, [] {}));
    present(setup.get(), {220, 120});
    shown.push_back({"setup", setup.get(), {setup->width() - 20, setup->height() - 20}});
    pause(600);

    const auto look = [&](const char* appearanceName, bool dark) {
        for (const Shown& s : shown) {
            SCOPED_TRACE(s.name.toStdString() + " " + appearanceName);
            s.window->raise();
            pause(150);
            const QImage drawn = s.window->grab().toImage();
            ASSERT_TRUE(drawn.save(shotPath(s.name + "-" + appearanceName)));
            const double share = lightShare(drawn);
            std::cout << s.name.toStdString() << " " << appearanceName << ": " << shotPath(s.name + "-" + appearanceName).toStdString()
                      << " (light share " << share << ")\n";
            // What the X server shows at a background point, after the repaint.
            const bool repainted = waitUntil([&] {
                const QImage screen = onScreen(s.window);
                if (screen.isNull() || !screen.rect().contains(s.sample))
                    return false;
                const int lightness = QColor(screen.pixel(s.sample)).lightness();
                return dark ? lightness < 90 : lightness > 180;
            });
            EXPECT_TRUE(repainted) << "the background did not turn " << appearanceName;
            if (dark) {
                EXPECT_LT(share, 0.2) << "light patches in the dark window";
            }
            if (s.parts)
                s.parts(dark);
        }
    };

    look("light", false);
    announce(1);
    ASSERT_TRUE(waitUntil([&] { return appearance.dark(); }));
    pause(400);
    look("dark", true);
    announce(2);
    ASSERT_TRUE(waitUntil([&] { return !appearance.dark(); }));
    pause(400);
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.name.toStdString() + " light again");
        EXPECT_TRUE(waitUntil([&] {
            const QImage screen = onScreen(s.window);
            return !screen.isNull() && QColor(screen.pixel(s.sample)).lightness() > 180;
        }));
        if (s.parts)
            s.parts(false);
    }
    OnbIllustration::setReduceMotion(false);
    h.runtime.drain();
}

// The hidden-areas bubble, its heading, lines and symbols follow the
// desktop's colour scheme while it is open.
TEST_F(AppearanceDesktop, HiddenAreasBubbleFollowsTheDesktopLive)
{
    auto& appearance = DesktopAppearance::instance();
    portal_.scheme = 2;
    appearance.start(*clientBus_, 60000);
    ASSERT_TRUE(waitUntil([&] { return appearance.portalSettled(); }));
    ASSERT_FALSE(appearance.dark());

    QWidget editor;
    editor.resize(420, 260);
    present(&editor, {40, 40});
    auto* badge = new QLabel("2", &editor);
    badge->setGeometry(380, 110, 24, 18);
    badge->show();
    auto* bubble = new HiddenAreasPopover(
        {QString::fromUtf8("Email address \u00D72 \u00B7 hidden by Quorva"), "Area you hid"}, badge);
    QPointer<HiddenAreasPopover> open(bubble);
    bubble->open();
    ASSERT_TRUE(waitUntil([&] { return bubble->windowHandle() && bubble->windowHandle()->isExposed(); }));
    auto* heading = bubble->findChild<QLabel*>("hiddenListHeading");
    auto* line = bubble->findChild<QLabel*>("hiddenItem-0");
    auto* lock = bubble->findChild<QLabel*>("hiddenItemLock");
    ASSERT_TRUE(heading && line && lock);

    // A point of the bubble's fill (below the heading, right of the lines),
    // the heading's text colour and the lock's darkest or lightest ink.
    const auto fill = [&] {
        const QImage drawn = bubble->grab().toImage();
        const QRectF box = bubble->bubbleRect();
        return QColor(drawn.pixel(QPoint(int(box.right()) - 8, int(box.bottom()) - 6)));
    };
    const auto lockInk = [&](bool dark) {
        const QImage symbol = lock->pixmap().toImage();
        int best = dark ? 0 : 255;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x) {
                const QColor c = QColor::fromRgba(symbol.pixel(x, y));
                if (c.alpha() < 200)
                    continue;
                best = dark ? std::max(best, c.lightness()) : std::min(best, c.lightness());
            }
        return best;
    };
    const auto look = [&](const char* appearanceName, bool dark) {
        SCOPED_TRACE(appearanceName);
        pause(200);
        QImage shot = editor.grab().toImage();
        {
            QPainter over(&shot);
            over.drawImage(bubble->mapToGlobal(QPoint()) - editor.mapToGlobal(QPoint()), bubble->grab().toImage());
        }
        ASSERT_TRUE(shot.save(shotPath(QString("hidden-areas-") + appearanceName)));
        std::cout << "hidden areas " << appearanceName << ": "
                  << shotPath(QString("hidden-areas-") + appearanceName).toStdString() << "\n";
        const int fillLightness = fill().lightness();
        const int headingLightness = heading->palette().color(QPalette::WindowText).lightness();
        const int lineLightness = line->palette().color(QPalette::WindowText).lightness();
        if (dark) {
            EXPECT_LT(fillLightness, 90);
            EXPECT_GT(headingLightness, 180);
            EXPECT_GT(lineLightness, 180);
            EXPECT_GT(lockInk(true), 130) << "the lock is drawn in a light ink";
        } else {
            EXPECT_GT(fillLightness, 200);
            EXPECT_LT(headingLightness, 90);
            EXPECT_LT(lineLightness, 90);
            EXPECT_LT(lockInk(false), 120) << "the lock is drawn in a dark ink";
        }
    };

    look("light", false);
    announce(1);
    ASSERT_TRUE(waitUntil([&] { return appearance.dark(); }));
    ASSERT_TRUE(open) << "the bubble stays open across the switch";
    look("dark", true);
    announce(2);
    ASSERT_TRUE(waitUntil([&] { return !appearance.dark(); }));
    look("light-again", false);
    if (open)
        open->close();
}

// GTK's animations switch in XSETTINGS, with a portal that does not know
// GNOME's: off stops the moving drawings, on again lets them move.
TEST_F(AppearanceDesktop, XSettingsAnimationsSwitchStopsAndStartsMotion)
{
    OnbIllustration::setReduceMotion(false); // no variable: the desktop decides
    auto& appearance = DesktopAppearance::instance();
    portal_.knowsAnimations = false;
    XSettingsOwner owner;
    owner.enableAnimations(false);
    appearance.start(*clientBus_, 60000);
    ASSERT_TRUE(waitUntil([&] { return appearance.portalSettled(); }));
    ASSERT_TRUE(waitUntil([&] { return appearance.reduceMotion(); }))
        << "XSETTINGS turned animations off; read: "
        << (appearance.answers().xsettingsAnimations ? int(*appearance.answers().xsettingsAnimations) : -1);
    EXPECT_EQ(appearance.answers().portalAnimations, std::nullopt);
    EXPECT_EQ(appearance.answers().xsettingsAnimations, std::optional<bool>(false));

    EmptyGuidesIllustration drawing(QColor(0x00, 0x75, 0xDE));
    present(&drawing, {40, 40});
    pause(200);
    EXPECT_FALSE(drawing.isAnimating()) << "the first-run drawing holds still";

    owner.enableAnimations(true);
    ASSERT_TRUE(waitUntil([&] { return !appearance.reduceMotion(); })) << "the change is followed live";
    EXPECT_TRUE(waitUntil([&] { return drawing.isAnimating(); }));
    owner.enableAnimations(false);
    ASSERT_TRUE(waitUntil([&] { return appearance.reduceMotion(); }));
    EXPECT_TRUE(waitUntil([&] { return !drawing.isAnimating(); }));
    appearance.setXSettingsAnimations(std::nullopt);
}

} // namespace
} // namespace quorva::test

#include "AppearanceDesktopTest.moc"
