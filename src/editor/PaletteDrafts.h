#pragma once

// The drafts of the background palette dialog: one hex field per swatch,
// checked and saved through the palette codec.

#include "document/Backdrop.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <map>
#include <string>

namespace quorva::palette {

using Drafts = std::map<std::string, std::string>;

// The five drafts from the stored setting ("%06X" of the custom or built-in colour).
Drafts loadDrafts(std::string_view stored);
// A typed or pasted text as the field keeps it: upper case, hexadecimal
// digits only, at most six.
std::string editDraft(std::string_view typed);
bool draftValid(const std::string& draft);
// The row's colour: the valid draft, else the stored (or built-in) colour.
Rgb24 currentColor(const Drafts& drafts, const std::string& swatch, std::string_view stored);
bool saveEnabled(const Drafts& drafts);
bool resetEnabled(const Drafts& drafts, std::string_view stored);
// The setting's text for the drafts (only colours that differ from the built-in ones).
std::string savedPalette(const Drafts& drafts);
// A colour picked in the colour dialog (components 0...1) as a draft.
std::string draftFromComponents(double red, double green, double blue);

// Where the colour dialog goes beside a window (screen coordinates, y down):
// 12 points right of it, else left of it, top edges level, kept inside the
// screen's visible area.
QPoint colorPanelOrigin(const QRect& window, QSize panel, const QRect& visible);

} // namespace quorva::palette
