#include "look/DesktopAppearance.h"

#include "look/SharedLook.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWidget>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstring>

namespace quorva {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString gnomeInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// A setting's value with every variant wrapping taken off (Read wraps twice).
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

bool darkFromAnswers(const AppearanceAnswers& answers, const QPalette& desktopPalette)
{
    if (answers.colorScheme == 1u)
        return true;
    if (answers.colorScheme == 2u)
        return false;
    return isDarkAppearance(desktopPalette);
}

bool reduceMotionFromAnswers(const AppearanceAnswers& answers)
{
    if (answers.reduceMotionVariable)
        return true;
    if (answers.portalAnimations)
        return !*answers.portalAnimations;
    if (answers.xsettingsAnimations)
        return !*answers.xsettingsAnimations;
    return false;
}

std::optional<int> xsettingsInteger(const QByteArray& data, const QByteArray& name)
{
    if (data.size() < 12)
        return std::nullopt;
    const bool bigEndian = data[0] == 1;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    auto card16 = [&](qsizetype at) -> quint32 {
        return bigEndian ? qFromBigEndian<quint16>(bytes + at) : qFromLittleEndian<quint16>(bytes + at);
    };
    auto card32 = [&](qsizetype at) -> quint32 {
        return bigEndian ? qFromBigEndian<quint32>(bytes + at) : qFromLittleEndian<quint32>(bytes + at);
    };
    auto padded = [](qsizetype n) { return (n + 3) & ~qsizetype(3); };
    const quint32 count = card32(8);
    qsizetype at = 12;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 4 > size)
            return std::nullopt;
        const int type = bytes[at];
        const qsizetype nameLength = card16(at + 2);
        const qsizetype nameAt = at + 4;
        at = nameAt + padded(nameLength) + 4; // name, then the last-change serial
        if (at > size)
            return std::nullopt;
        const QByteArray settingName = data.mid(nameAt, nameLength);
        switch (type) {
        case 0: // integer
            if (at + 4 > size)
                return std::nullopt;
            if (settingName == name)
                return int(qint32(card32(at)));
            at += 4;
            break;
        case 1: { // string
            if (at + 4 > size)
                return std::nullopt;
            const qsizetype length = card32(at);
            at += 4 + padded(length);
            break;
        }
        case 2: // colour: four 16-bit channels
            at += 8;
            break;
        default: return std::nullopt;
        }
        if (settingName == name)
            return std::nullopt; // there, but not an integer
    }
    return std::nullopt;
}

QPalette appearancePalette(bool dark, const QPalette& desktopPalette)
{
    auto c = [dark](const AdaptiveColor& color) { return color.resolve(dark); };
    const QColor window = adaptiveColor(0xEFEFF2, 0x1E1E21).resolve(dark);
    const QColor base = adaptiveColor(0xFFFFFF, 0x2A2A2E).resolve(dark);
    const QColor button = adaptiveColor(0xF4F4F6, 0x333338).resolve(dark);
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, c(Palette::ink()));
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, c(Palette::panel()));
    palette.setColor(QPalette::Text, c(Palette::ink()));
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, c(Palette::ink()));
    palette.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    palette.setColor(QPalette::PlaceholderText, c(Palette::inkTertiary()));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, c(Palette::ink()));
    palette.setColor(QPalette::Light, dark ? QColor(0x48, 0x48, 0x4E) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, dark ? QColor(0x3A, 0x3A, 0x40) : QColor(0xE6, 0xE6, 0xEB));
    palette.setColor(QPalette::Mid, c(Palette::hairline()));
    palette.setColor(QPalette::Dark, dark ? QColor(0x18, 0x18, 0x1A) : QColor(0xA0, 0xA0, 0xA8));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, desktopPalette.color(QPalette::Highlight));
    palette.setColor(QPalette::HighlightedText, desktopPalette.color(QPalette::HighlightedText));
    palette.setColor(QPalette::Link, c(Palette::selectionInk()));
    palette.setColor(QPalette::LinkVisited, c(Palette::selectionInk()));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c(Palette::inkTertiary()));
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Button, window);
    return palette;
}

// The XSETTINGS manager's settings window, read at start and again each
// time its settings property changes (or a new manager takes over).
class DesktopAppearance::XSettingsWatch : public QAbstractNativeEventFilter {
public:
    explicit XSettingsWatch(DesktopAppearance& owner) : owner_(owner)
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        connection_ = x11 ? x11->connection() : nullptr;
        if (!connection_)
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        auto screens = xcb_setup_roots_iterator(setup);
        if (!screens.rem)
            return;
        root_ = screens.data->root;
        selection_ = atom("_XSETTINGS_S0");
        settingsAtom_ = atom("_XSETTINGS_SETTINGS");
        managerAtom_ = atom("MANAGER");
        // A new manager announces itself on the root window (added to the
        // events the toolkit already takes from it).
        selectEvents(root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        qGuiApp->installNativeEventFilter(this);
        read();
    }
    ~XSettingsWatch() override
    {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    void read()
    {
        if (!connection_ || selection_ == XCB_ATOM_NONE)
            return;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
        owner_window_ = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        free(owner);
        if (owner_window_ == XCB_WINDOW_NONE) {
            owner_.setXSettingsAnimations(std::nullopt);
            return;
        }
        selectEvents(owner_window_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, false, owner_window_, settingsAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        QByteArray data;
        if (property && property->format == 8)
            data = QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                              xcb_get_property_value_length(property));
        free(property);
        const auto value = xsettingsInteger(data, "Gtk/EnableAnimations");
        owner_.setXSettingsAnimations(value ? std::optional<bool>(*value != 0) : std::nullopt);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & ~0x80) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window == owner_window_ && change->atom == settingsAtom_)
                read();
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->window == root_ && client->type == managerAtom_ && client->data.data32[1] == selection_)
                read();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (gone->window == owner_window_)
                read();
            break;
        }
        default: break;
        }
        return false;
    }

private:
    void selectEvents(xcb_window_t window, uint32_t events)
    {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | events;
        free(attributes);
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, false, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    DesktopAppearance& owner_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t owner_window_ = XCB_WINDOW_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE, settingsAtom_ = XCB_ATOM_NONE, managerAtom_ = XCB_ATOM_NONE;
};

DesktopAppearance::DesktopAppearance()
{
    answers_.reduceMotionVariable = qEnvironmentVariableIsSet("QUORVA_REDUCE_MOTION");
    reduceMotion_ = reduceMotionFromAnswers(answers_);
}

DesktopAppearance::~DesktopAppearance() = default;

DesktopAppearance& DesktopAppearance::instance()
{
    static DesktopAppearance appearance;
    return appearance;
}

void DesktopAppearance::start(const QDBusConnection& bus, int deadlineMs)
{
    if (!paletteTaken_ && QApplication::instance()) {
        desktopPalette_ = QApplication::palette();
        paletteTaken_ = true;
    }
    dark_ = darkFromAnswers(answers_, desktopPalette_);
    if (!xsettings_)
        xsettings_ = std::make_unique<XSettingsWatch>(*this);
    else
        xsettings_->read();
    stop();
    // What an earlier bus's portal said no longer holds.
    answers_.colorScheme.reset();
    answers_.portalAnimations.reset();
    bus_ = bus;
    deadlineMs_ = deadlineMs;
    if (!bus_.isConnected()) {
        decide();
        return;
    }
    listening_ = bus_.connect(portalService, portalPath, settingsInterface, "SettingChanged", this,
                              SLOT(onSettingChanged(QDBusMessage)));
    if (!listening_)
        qWarning("The desktop's settings portal cannot be followed: %s", qPrintable(bus_.lastError().message()));
    ask(appearanceNamespace, colorSchemeKey, true);
    ask(gnomeInterfaceNamespace, animationsKey, true);
    decide();
}

void DesktopAppearance::stop()
{
    if (listening_)
        bus_.disconnect(portalService, portalPath, settingsInterface, "SettingChanged", this,
                        SLOT(onSettingChanged(QDBusMessage)));
    listening_ = false;
    bus_ = QDBusConnection(QString());
}

void DesktopAppearance::ask(const QString& nameSpace, const QString& key, bool readOne)
{
    // ReadOne answers the value itself; portals older than it only have Read,
    // which wraps the value in one more variant.
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, readOne ? "ReadOne" : "Read");
    call << nameSpace << key;
    ++pending_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, deadlineMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key, readOne] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        --pending_;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            answered(nameSpace, key, unwrapped(reply.arguments().constFirst()));
        } else if (readOne && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            ask(nameSpace, key, false);
            return;
        }
        // Any other error (no portal, no such setting, past the deadline):
        // that source stays silent and the fallback decides.
        if (pending_ == 0)
            emit portalSettledChanged();
    });
}

void DesktopAppearance::answered(const QString& nameSpace, const QString& key, const QVariant& value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        setColorScheme(ok ? std::optional<std::uint32_t>(scheme) : std::nullopt);
    } else if (nameSpace == gnomeInterfaceNamespace && key == animationsKey) {
        if (value.typeId() == QMetaType::Bool)
            setPortalAnimations(value.toBool());
    }
}

void DesktopAppearance::onSettingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() == 3)
        answered(arguments[0].toString(), arguments[1].toString(), unwrapped(arguments[2]));
}

void DesktopAppearance::setColorScheme(std::optional<std::uint32_t> scheme)
{
    answers_.colorScheme = scheme;
    decide();
}

void DesktopAppearance::setPortalAnimations(std::optional<bool> enabled)
{
    answers_.portalAnimations = enabled;
    decide();
}

void DesktopAppearance::setXSettingsAnimations(std::optional<bool> enabled)
{
    answers_.xsettingsAnimations = enabled;
    decide();
}

void DesktopAppearance::setReduceMotionVariable(bool set)
{
    answers_.reduceMotionVariable = set;
    decide();
}

void DesktopAppearance::decide()
{
    if (!paletteTaken_ && QApplication::instance()) {
        desktopPalette_ = QApplication::palette();
        paletteTaken_ = true;
    }
    const bool dark = darkFromAnswers(answers_, desktopPalette_);
    const bool darkChanged = dark != dark_ || (paletteTaken_ && isDarkAppearance(QApplication::palette()) != dark);
    dark_ = dark;
    if (darkChanged) {
        apply();
        emit this->darkChanged(dark_);
    }
    const bool reduce = reduceMotionFromAnswers(answers_);
    if (reduce != reduceMotion_) {
        reduceMotion_ = reduce;
        emit reduceMotionChanged(reduceMotion_);
    }
}

void DesktopAppearance::apply()
{
    if (!QApplication::instance())
        return;
    // The desktop's own palette where it already has the wanted lightness;
    // otherwise the shared look's colours for that appearance.
    QApplication::setPalette(isDarkAppearance(desktopPalette_) == dark_ ? desktopPalette_
                                                                         : appearancePalette(dark_, desktopPalette_));
    refreshLookStyleSheets();
}

bool motionReduced()
{
    return DesktopAppearance::instance().reduceMotion();
}

} // namespace quorva
