// The desktop's appearance: which colour each role takes in light and dark,
// how the sources' answers decide light or dark and whether anything moves,
// the XSETTINGS bytes, and a fake settings portal on a private bus that
// answers, changes its mind live, answers the old way or not at all.

#include "look/DesktopAppearance.h"
#include "look/SharedLook.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace quorva::test {
namespace {

void appearanceTestApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorva_app_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

bool appearanceWaitFor(const std::function<bool()>& done, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// ---- colour roles ----

struct RoleCase {
    const char* name;
    const AdaptiveColor& (*color)();
    QRgb light;
    QRgb dark;
};

void PrintTo(const RoleCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppearanceColourRoles : public ::testing::TestWithParam<RoleCase> {};

TEST_P(AppearanceColourRoles, LightAndDarkValues)
{
    const RoleCase& role = GetParam();
    EXPECT_EQ(role.color().resolve(false).rgb(), role.light | 0xFF000000u);
    EXPECT_EQ(role.color().resolve(true).rgb(), role.dark | 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(
    Palette, AppearanceColourRoles,
    ::testing::Values(RoleCase{"ink", &Palette::ink, 0x1D1D1F, 0xF2F2F5},
                      RoleCase{"inkSecondary", &Palette::inkSecondary, 0x5E5E66, 0xA0A0A8},
                      RoleCase{"inkTertiary", &Palette::inkTertiary, 0x8A8A92, 0x76767E},
                      RoleCase{"icon", &Palette::icon, 0x3A3A42, 0xD0D0D6},
                      RoleCase{"danger", &Palette::danger, 0xB42318, 0xFF6B5E},
                      RoleCase{"selection", &Palette::selection, 0xEEF3FD, 0x1E2A44},
                      RoleCase{"selectionInk", &Palette::selectionInk, 0x174AA8, 0x8DB2F5},
                      RoleCase{"selectionEdge", &Palette::selectionEdge, 0xC9D7F5, 0x2F4570},
                      RoleCase{"accentWash", &Palette::accentWash, 0xF3F7FE, 0x1A2335},
                      RoleCase{"hover", &Palette::hover, 0xEDEDF1, 0x3A3A40},
                      RoleCase{"rowHover", &Palette::rowHover, 0xF7F7F9, 0x26262A},
                      RoleCase{"panel", &Palette::panel, 0xF7F7F9, 0x26262A},
                      RoleCase{"inspector", &Palette::inspector, 0xFBFBFC, 0x232326},
                      RoleCase{"well", &Palette::well, 0xF2F2F5, 0x2A2A2E},
                      RoleCase{"hairline", &Palette::hairline, 0xDCDCE2, 0x48484E},
                      RoleCase{"track", &Palette::track, 0xE6E6EB, 0x3A3A40},
                      RoleCase{"placeholder", &Palette::placeholder, 0xE6E6EB, 0x34343A},
                      RoleCase{"record", &Palette::record, 0xE5372B, 0xE5372B}),
    [](const ::testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });

// ---- style sheets that follow the appearance ----

struct SheetCase {
    const char* name;
    const char* sheet;
    const char* light;
    const char* dark;
};

void PrintTo(const SheetCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppearanceLookSheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(AppearanceLookSheets, ResolveForEachAppearance)
{
    const SheetCase& c = GetParam();
    EXPECT_EQ(resolveLookStyle(c.sheet, false).toStdString(), c.light);
    EXPECT_EQ(resolveLookStyle(c.sheet, true).toStdString(), c.dark);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, AppearanceLookSheets,
    ::testing::Values(SheetCase{"named", "color:@inkSecondary;", "color:#5e5e66;", "color:#a0a0a8;"},
                      SheetCase{"pair", "#rail{background:@#FAFAFB/#202022;}", "#rail{background:#fafafb;}",
                                "#rail{background:#202022;}"},
                      SheetCase{"several", "QPushButton{color:@ink;border:1px solid @hairline;}",
                                "QPushButton{color:#1d1d1f;border:1px solid #dcdce2;}",
                                "QPushButton{color:#f2f2f5;border:1px solid #48484e;}"},
                      // The status and control colours are known by name to sheets.
                      SheetCase{"statusAndControlNames",
                                "a:@success;b:@successWash;c:@warning;d:@recordInk;e:@switchOff;f:@controlEdge;"
                                "g:@controlDisabledInk;h:@primaryDisabled;i:@primaryDisabledInk;",
                                "a:#1a7f37;b:#eaf6ec;c:#c76a00;d:#d70015;e:#d1d1d6;f:#d0d0d6;"
                                "g:#a0a0a8;h:#9cc7ef;i:#f4f8fc;",
                                "a:#4cc26c;b:#1d3324;c:#ffa94d;d:#ff6b5e;e:#4e4e54;f:#5a5a60;"
                                "g:#6a6a72;h:#1f3b57;i:#8094aa;"},
                      SheetCase{"unknownNameKept", "color:@nothing;", "color:@nothing;", "color:@nothing;"},
                      SheetCase{"plainColoursKept", "color:#0075DE;background:white;",
                                "color:#0075DE;background:white;", "color:#0075DE;background:white;"}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// ---- deciding from the sources' answers ----

struct SchemeCase {
    const char* name;
    std::optional<std::uint32_t> scheme;
    bool desktopDark;
    bool dark;
};

void PrintTo(const SchemeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppearanceScheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(AppearanceScheme, PortalFirstThenPaletteLightness)
{
    const SchemeCase& c = GetParam();
    AppearanceAnswers answers;
    answers.colorScheme = c.scheme;
    const QPalette desktop(c.desktopDark ? QColor(0x20, 0x20, 0x24) : QColor(0xEF, 0xEF, 0xF0));
    EXPECT_EQ(darkFromAnswers(answers, desktop), c.dark);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AppearanceScheme,
    ::testing::Values(SchemeCase{"portalDarkOverLightPalette", 1u, false, true},
                      SchemeCase{"portalLightOverDarkPalette", 2u, true, false},
                      SchemeCase{"noPreferenceLightPalette", 0u, false, false},
                      SchemeCase{"noPreferenceDarkPalette", 0u, true, true},
                      SchemeCase{"silentPortalDarkPalette", std::nullopt, true, true},
                      SchemeCase{"silentPortalLightPalette", std::nullopt, false, false},
                      SchemeCase{"unknownValueFallsBack", 7u, true, true}),
    [](const ::testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.name); });

struct MotionCase {
    const char* name;
    std::optional<bool> portal;
    std::optional<bool> xsettings;
    bool variable;
    bool reduced;
};

void PrintTo(const MotionCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppearanceMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(AppearanceMotion, DesktopSettingDecides)
{
    const MotionCase& c = GetParam();
    AppearanceAnswers answers;
    answers.portalAnimations = c.portal;
    answers.xsettingsAnimations = c.xsettings;
    answers.reduceMotionVariable = c.variable;
    EXPECT_EQ(reduceMotionFromAnswers(answers), c.reduced);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AppearanceMotion,
    ::testing::Values(MotionCase{"nobodyAnswers", std::nullopt, std::nullopt, false, false},
                      MotionCase{"portalOff", false, std::nullopt, false, true},
                      MotionCase{"portalOn", true, std::nullopt, false, false},
                      MotionCase{"xsettingsOff", std::nullopt, false, false, true},
                      MotionCase{"xsettingsOn", std::nullopt, true, false, false},
                      MotionCase{"portalOnOverXsettingsOff", true, false, false, false},
                      MotionCase{"portalOffOverXsettingsOn", false, true, false, true},
                      MotionCase{"variableOverPortalOn", true, true, true, true}),
    [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });

// ---- XSETTINGS bytes ----

class XSettingsBytes {
public:
    explicit XSettingsBytes(bool bigEndian) : big_(bigEndian)
    {
        data_.append(char(big_ ? 1 : 0));
        data_.append(3, '\0');
        card32(7); // serial
        card32(0); // count, set later
    }
    XSettingsBytes& integer(const QByteArray& name, qint32 value)
    {
        head(0, name);
        card32(quint32(value));
        return counted();
    }
    XSettingsBytes& string(const QByteArray& name, const QByteArray& value)
    {
        head(1, name);
        card32(quint32(value.size()));
        data_.append(value);
        pad();
        return counted();
    }
    XSettingsBytes& colour(const QByteArray& name)
    {
        head(2, name);
        data_.append(8, '\x7f');
        return counted();
    }
    QByteArray bytes() const { return data_; }

private:
    void card16(quint16 v)
    {
        char b[2];
        big_ ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        data_.append(b, 2);
    }
    void card32(quint32 v)
    {
        char b[4];
        big_ ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        data_.append(b, 4);
    }
    void pad()
    {
        while (data_.size() % 4)
            data_.append('\0');
    }
    void head(char type, const QByteArray& name)
    {
        data_.append(type);
        data_.append('\0');
        card16(quint16(name.size()));
        data_.append(name);
        pad();
        card32(1); // last change
    }
    XSettingsBytes& counted()
    {
        ++count_;
        char b[4];
        big_ ? qToBigEndian(count_, b) : qToLittleEndian(count_, b);
        data_.replace(8, 4, QByteArray(b, 4));
        return *this;
    }
    bool big_;
    quint32 count_ = 0;
    QByteArray data_;
};

TEST(DesktopAppearance, XSettingsIntegerFoundAfterOtherTypes)
{
    for (const bool big : {false, true}) {
        const QByteArray bytes = XSettingsBytes(big)
                                     .string("Net/ThemeName", "Adwaita-dark")
                                     .colour("Gtk/Color")
                                     .integer("Gtk/CursorBlinkTime", 1200)
                                     .integer("Gtk/EnableAnimations", 0)
                                     .bytes();
        EXPECT_EQ(xsettingsInteger(bytes, "Gtk/EnableAnimations"), std::optional<int>(0)) << big;
        EXPECT_EQ(xsettingsInteger(bytes, "Gtk/CursorBlinkTime"), std::optional<int>(1200)) << big;
        EXPECT_EQ(xsettingsInteger(bytes, "Net/ThemeName"), std::nullopt) << "a string is not an integer";
        EXPECT_EQ(xsettingsInteger(bytes, "Gtk/Missing"), std::nullopt);
    }
}

TEST(DesktopAppearance, XSettingsMalformedBytesGiveNothing)
{
    const QByteArray whole = XSettingsBytes(false).integer("Gtk/EnableAnimations", 1).bytes();
    EXPECT_EQ(xsettingsInteger(whole, "Gtk/EnableAnimations"), std::optional<int>(1));
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(xsettingsInteger(whole.left(cut), "Gtk/EnableAnimations"), std::nullopt) << cut;
    QByteArray lying = whole;
    lying[8] = char(40); // claims forty settings
    EXPECT_EQ(xsettingsInteger(lying, "Gtk/Other"), std::nullopt);
}

TEST(DesktopAppearance, BuiltPalettesHaveTheirLightness)
{
    const QPalette desktop(QColor(0xEF, 0xEF, 0xF0));
    EXPECT_TRUE(isDarkAppearance(appearancePalette(true, desktop)));
    EXPECT_FALSE(isDarkAppearance(appearancePalette(false, desktop)));
    EXPECT_EQ(appearancePalette(true, desktop).color(QPalette::WindowText), Palette::ink().resolve(true));
    EXPECT_EQ(appearancePalette(true, desktop).color(QPalette::Highlight), desktop.color(QPalette::Highlight));
}

// ---- a fake settings portal on a private bus ----

class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::uint32_t scheme = 1;
    bool animations = true;
    bool readOneKnown = true;
    bool silent = false;
    int calls = 0;

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        ++calls;
        if (silent) {
            setDelayedReply(true); // never answers
            return {};
        }
        if (!readOneKnown) {
            sendErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "No such method");
            return {};
        }
        return value(nameSpace, key);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++calls;
        // The old method wraps the value in one more variant.
        const QDBusVariant inner = value(nameSpace, key);
        return QDBusVariant(QVariant::fromValue(inner));
    }

private:
    QDBusVariant value(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme")
            return QDBusVariant(QVariant::fromValue(uint(scheme)));
        if (nameSpace == "org.gnome.desktop.interface" && key == "enable-animations")
            return QDBusVariant(QVariant::fromValue(animations));
        sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return {};
    }
};

class PrivateBusAppearance : public ::testing::Test {
protected:
    void SetUp() override
    {
        appearanceTestApplication();
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments({QString::fromStdString("--config-file=" + bareBusConfig()), "--nofork", "--print-address=1"});
        daemon_.start();
        ASSERT_TRUE(daemon_.waitForStarted(60000));
        ASSERT_TRUE(appearanceWaitFor([this] { return daemon_.canReadLine(); })) << "the bus gave no address";
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        portalBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "fakePortal"));
        clientBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "appearanceClient"));
        ASSERT_TRUE(portalBus_->isConnected());
        ASSERT_TRUE(clientBus_->isConnected());
        ASSERT_TRUE(portalBus_->registerObject("/org/freedesktop/portal/desktop", &portal_,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus_->registerService("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override
    {
        auto& appearance = DesktopAppearance::instance();
        appearance.stop();
        // Whatever is still on its way is let go before the bus goes.
        appearanceWaitFor([&] { return appearance.portalSettled(); });
        appearance.setColorScheme(std::nullopt);
        appearance.setPortalAnimations(std::nullopt);
        portalBus_.reset();
        clientBus_.reset();
        QDBusConnection::disconnectFromBus("fakePortal");
        QDBusConnection::disconnectFromBus("appearanceClient");
        daemon_.kill();
        daemon_.waitForFinished(60000);
    }
    void changeSetting(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalBus_->send(signal));
    }

    QProcess daemon_;
    QString address_;
    FakeSettingsPortal portal_;
    std::unique_ptr<QDBusConnection> portalBus_, clientBus_;
};

TEST_F(PrivateBusAppearance, PortalDarkPaintsDarkAndFollowsChangesLive)
{
    auto& appearance = DesktopAppearance::instance();
    ASSERT_FALSE(isDarkAppearance(QApplication::palette())) << "the test starts from a light desktop";
    portal_.scheme = 1;
    QLabel label;
    setLookStyleSheet(&label, "color:@ink;");
    appearance.start(*clientBus_, 60000);
    ASSERT_TRUE(appearanceWaitFor([&] { return appearance.dark(); }));
    EXPECT_TRUE(isDarkAppearance(QApplication::palette()));
    EXPECT_EQ(Palette::ink().current(), QColor(0xF2, 0xF2, 0xF5));
    EXPECT_EQ(Palette::surface().current(), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(label.styleSheet(), "color:#f2f2f5;");

    changeSetting("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));
    ASSERT_TRUE(appearanceWaitFor([&] { return !appearance.dark(); }));
    EXPECT_FALSE(isDarkAppearance(QApplication::palette()));
    EXPECT_EQ(Palette::ink().current(), QColor(0x1D, 0x1D, 0x1F));
    EXPECT_EQ(label.styleSheet(), "color:#1d1d1f;");

    // Another namespace's change is not the colour scheme.
    changeSetting("org.example.other", "color-scheme", QVariant::fromValue(uint(1)));
    changeSetting("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(1)));
    ASSERT_TRUE(appearanceWaitFor([&] { return appearance.dark(); }));
}

TEST_F(PrivateBusAppearance, AnimationsOffThroughThePortalReducesMotion)
{
    auto& appearance = DesktopAppearance::instance();
    portal_.animations = false;
    portal_.scheme = 0;
    appearance.start(*clientBus_, 60000);
    ASSERT_TRUE(appearanceWaitFor([&] { return appearance.reduceMotion(); }));
    EXPECT_TRUE(motionReduced());
    EXPECT_FALSE(appearance.dark()) << "no preference: the light palette decides";
    changeSetting("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(appearanceWaitFor([&] { return !appearance.reduceMotion(); }));
}

TEST_F(PrivateBusAppearance, OldPortalWithOnlyReadIsAskedThatWay)
{
    auto& appearance = DesktopAppearance::instance();
    portal_.readOneKnown = false;
    portal_.scheme = 1;
    appearance.start(*clientBus_, 60000);
    ASSERT_TRUE(appearanceWaitFor([&] { return appearance.dark(); }));
    EXPECT_EQ(appearance.answers().colorScheme, std::optional<std::uint32_t>(1));
}

TEST_F(PrivateBusAppearance, SilentPortalGivesWayToThePaletteAfterTheDeadline)
{
    auto& appearance = DesktopAppearance::instance();
    portal_.silent = true;
    appearance.start(*clientBus_, 300);
    EXPECT_FALSE(appearance.portalSettled()) << "the question is on its way, the interface not waiting for it";
    ASSERT_TRUE(appearanceWaitFor([&] { return appearance.portalSettled(); }));
    EXPECT_GE(portal_.calls, 1);
    EXPECT_EQ(appearance.answers().colorScheme, std::nullopt);
    EXPECT_FALSE(appearance.dark());
}

TEST_F(PrivateBusAppearance, NoPortalOnTheBusLeavesThePaletteDeciding)
{
    auto& appearance = DesktopAppearance::instance();
    ASSERT_TRUE(portalBus_->unregisterService("org.freedesktop.portal.Desktop"));
    appearance.start(*clientBus_, 60000);
    ASSERT_TRUE(appearanceWaitFor([&] { return appearance.portalSettled(); }));
    EXPECT_EQ(appearance.answers().colorScheme, std::nullopt);
    EXPECT_FALSE(appearance.dark());
    EXPECT_FALSE(appearance.reduceMotion());
}

} // namespace
} // namespace quorva::test

#include "DesktopAppearanceTest.moc"
