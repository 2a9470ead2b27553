#pragma once

// The two buttons every editor screen has in its toolbar, the guide's and
// the waiting ones alike: "‹ All Guides" back to the library and the help
// button. `host` must outlive the button (it is the screen's own copy).

class QToolButton;
class QWidget;

namespace quorva {

struct EditorHost;

QToolButton* makeBackToGuidesButton(const EditorHost& host, QWidget* parent);
QToolButton* makeHelpButton(const EditorHost& host, QWidget* parent);

} // namespace quorva
