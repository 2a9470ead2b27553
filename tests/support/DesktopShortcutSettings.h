#pragma once

// Desktop settings that hold keyboard shortcuts, as GNOME, KDE Plasma and
// Xfce keep them, written into a test's own folder: each holds the
// hand-made shortcut Ctrl+Alt+Super+N ("Take a note") beside a few of the
// desktop's standard ones.

#include "platform/DesktopShortcuts.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace quorva::test {

enum class DesktopKind { gnome, kde, xfce };

inline const char* desktopKindName(DesktopKind kind)
{
    return kind == DesktopKind::gnome ? "Gnome" : kind == DesktopKind::kde ? "Kde" : "Xfce";
}

inline void PrintTo(DesktopKind kind, std::ostream* out)
{
    *out << desktopKindName(kind);
}

// GNOME's schemas of keybindings (a part of them), compiled into `folder`.
inline bool writeGnomeKeybindingSchemas(const std::filesystem::path& folder)
{
    writeText(folder / "org.gnome.test-keybindings.gschema.xml", R"(<schemalist>
  <schema id="org.gnome.desktop.wm.keybindings" path="/org/gnome/desktop/wm/keybindings/">
    <key name="close" type="as"><default>['&lt;Alt&gt;F4']</default></key>
    <key name="switch-to-workspace-left" type="as">
      <default>['&lt;Super&gt;Page_Up', '&lt;Control&gt;&lt;Alt&gt;Left']</default>
    </key>
    <key name="show-desktop" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>[]</default></key>
    <key name="screensaver" type="as"><default>['&lt;Super&gt;l']</default></key>
    <key name="volume-step" type="i"><default>6</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="name" type="s"><default>''</default></key>
    <key name="command" type="s"><default>''</default></key>
    <key name="binding" type="s"><default>''</default></key>
  </schema>
</schemalist>
)");
    const std::string command = "glib-compile-schemas '" + folder.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(folder / "gschemas.compiled");
}

// The places of a desktop of `kind` whose settings are written under `root`.
inline DesktopShortcutPlaces writeDesktopShortcutSettings(DesktopKind kind, const std::filesystem::path& root)
{
    DesktopShortcutPlaces places;
    places.configHome = root / "config";
    places.configDirs = {root / "xdg"};
    switch (kind) {
    case DesktopKind::gnome:
        places.currentDesktop = "ubuntu:GNOME";
        places.gnomeSchemaFolder = root / "schemas";
        places.gnomeKeyFile = root / "config" / "glib-2.0" / "settings" / "keyfile";
        writeGnomeKeybindingSchemas(*places.gnomeSchemaFolder);
        // The user's own: show-desktop set, close turned off, one shortcut made by hand.
        writeText(*places.gnomeKeyFile, R"([org/gnome/desktop/wm/keybindings]
show-desktop=['<Super>d']
close=['disabled']

[org/gnome/settings-daemon/plugins/media-keys]
custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']

[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]
name='Take a note'
command='gnote'
binding='<Primary><Alt><Super>n'
)");
        break;
    case DesktopKind::kde:
        places.currentDesktop = "KDE";
        writeText(places.configHome / "kglobalshortcutsrc", R"([kwin]
_k_friendly_name=KWin
Window Close=Alt+F4,Alt+F4,Close Window
Show Desktop=Meta+D,Meta+D,Peek at Desktop
Switch to Previous Desktop=none,,Switch to Previous Desktop
Walk Through Windows=Alt+Tab\tMeta+Tab,Alt+Tab,Walk Through Windows

[services][net.local.take-a-note.desktop]
_launch=Ctrl+Alt+Meta+N
)");
        break;
    case DesktopKind::xfce:
        places.currentDesktop = "XFCE";
        writeText(places.configHome / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfce4-keyboard-shortcuts.xml",
                  R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="commands" type="empty">
    <property name="default" type="empty">
      <property name="&lt;Alt&gt;F2" type="string" value="xfce4-appfinder --collapsed"/>
      <property name="&lt;Primary&gt;&lt;Alt&gt;Delete" type="string" value="xfce4-session-logout"/>
    </property>
    <property name="custom" type="empty">
      <property name="&lt;Alt&gt;F2" type="string" value="xfce4-appfinder --collapsed"/>
      <property name="&lt;Primary&gt;&lt;Alt&gt;&lt;Super&gt;n" type="string" value="gnote"/>
      <property name="override" type="bool" value="true"/>
    </property>
  </property>
  <property name="xfwm4" type="empty">
    <property name="default" type="empty">
      <property name="&lt;Alt&gt;F4" type="string" value="close_window_key"/>
      <property name="&lt;Super&gt;Tab" type="string" value="switch_window_key"/>
    </property>
  </property>
</channel>
)");
        break;
    }
    return places;
}

} // namespace quorva::test
