#pragma once

// The desktop's light or dark preference and its animations switch, followed
// live. The colour scheme comes from the settings portal's
// org.freedesktop.appearance color-scheme where the portal answers, else from
// the lightness of the desktop's palette. Motion is reduced when the desktop
// turns animations off: GNOME's enable-animations through the portal, else
// GTK's Gtk/EnableAnimations in XSETTINGS; QUORVA_REDUCE_MOTION forces it on.
// Every window asks here, and nowhere else, whether it is dark and whether
// anything may move.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPalette>

#include <cstdint>
#include <memory>
#include <optional>



namespace quorva {

// What each source said; none where it did not answer (yet).
struct AppearanceAnswers {
    // The portal's colour scheme: 0 no preference, 1 dark, 2 light.
    std::optional<std::uint32_t> colorScheme;
    // The portal's org.gnome.desktop.interface enable-animations.
    std::optional<bool> portalAnimations;
    // XSETTINGS' Gtk/EnableAnimations.
    std::optional<bool> xsettingsAnimations;
    // QUORVA_REDUCE_MOTION is set in the environment.
    bool reduceMotionVariable = false;
};

// Dark when the portal says dark; light when it says light; otherwise (no
// preference, no answer, an unknown value) the palette's lightness decides.
bool darkFromAnswers(const AppearanceAnswers& answers, const QPalette& desktopPalette);
// Reduced when the variable is set, else when the portal turns animations
// off, else (the portal silent) when XSETTINGS turns them off.
bool reduceMotionFromAnswers(const AppearanceAnswers& answers);

// The integer setting `name` in an XSETTINGS property's bytes; none when it
// is missing, of another type or the bytes are malformed.
std::optional<int> xsettingsInteger(const QByteArray& data, const QByteArray& name);

// The palettes the application draws with: the shared look's dark or light
// colours over the desktop's accent.
QPalette appearancePalette(bool dark, const QPalette& desktopPalette);

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    static DesktopAppearance& instance();
    ~DesktopAppearance() override;

    // Remembers the desktop's palette, reads XSETTINGS and asks the portal
    // on `bus` without waiting: answers arrive later (or never, after
    // `deadlineMs`), and the portal's SettingChanged is followed from then on.
    void start(const QDBusConnection& bus, int deadlineMs = 3000);
    // Stops listening to the bus (the bus may go away after this).
    void stop();

    bool dark() const { return dark_; }
    bool reduceMotion() const { return reduceMotion_; }
    const AppearanceAnswers& answers() const { return answers_; }

    // New answers from a source; each re-decides and, on a change, applies.
    void setColorScheme(std::optional<std::uint32_t> scheme);
    void setPortalAnimations(std::optional<bool> enabled);
    void setXSettingsAnimations(std::optional<bool> enabled);
    void setReduceMotionVariable(bool set);

    // Whether the portal has answered or given up on every question asked.
    bool portalSettled() const { return pending_ == 0; }

signals:
    void darkChanged(bool dark);
    void reduceMotionChanged(bool reduce);
    void portalSettledChanged();

public slots:
    // The portal's SettingChanged (a public slot: the bus calls only those).
    void onSettingChanged(const QDBusMessage& message);

private:
    DesktopAppearance();
    void ask(const QString& nameSpace, const QString& key, bool readOne);
    void answered(const QString& nameSpace, const QString& key, const QVariant& value);
    void decide();
    void apply();

    QDBusConnection bus_{QString()};
    bool listening_ = false;
    int deadlineMs_ = 3000;
    int pending_ = 0;
    QPalette desktopPalette_;
    bool paletteTaken_ = false;
    AppearanceAnswers answers_;
    bool dark_ = false;
    bool reduceMotion_ = false;
    class XSettingsWatch;
    std::unique_ptr<XSettingsWatch> xsettings_;
    friend class XSettingsWatch;
};

// Whether motion is reduced now (the one place every animation asks).
bool motionReduced();

} // namespace quorva
