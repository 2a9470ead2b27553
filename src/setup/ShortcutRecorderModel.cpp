#include "setup/ShortcutRecorderModel.h"

#include "setup/SetupFlow.h"

namespace quorva {

namespace {
constexpr std::uint32_t kEscapeKeyCode = 53;
constexpr std::uint32_t kAnyModifier = Shortcut::shift | Shortcut::control | Shortcut::option | Shortcut::command;
} // namespace

std::string shortcutProblemText(const ShortcutProblem& problem, const Shortcut& shortcut)
{
    return problem.message(shortcut);
}

ShortcutListening::~ShortcutListening()
{
    if (suspended_ && suspendHotKeys_)
        suspendHotKeys_(false);
}

void ShortcutListening::started(ShortcutRecorderModel* recorder)
{
    if (active_ && active_ != recorder)
        active_->stopRecording();
    active_ = recorder;
    if (!suspended_) {
        suspended_ = true;
        if (suspendHotKeys_)
            suspendHotKeys_(true);
    }
}

void ShortcutListening::stopped(ShortcutRecorderModel* recorder)
{
    if (active_ != recorder)
        return;
    active_ = nullptr;
    if (suspended_) {
        suspended_ = false;
        if (suspendHotKeys_)
            suspendHotKeys_(false);
    }
}

ShortcutRecorderModel::ShortcutRecorderModel(ShortcutKind kind, Host host, ShortcutListening& listening)
    : kind_(kind), host_(std::move(host)), listening_(listening)
{
}

ShortcutRecorderModel::~ShortcutRecorderModel()
{
    stopRecording();
}

Shortcut ShortcutRecorderModel::defaultShortcut() const
{
    return kind_ == ShortcutKind::paste ? Shortcut::standardPaste() : Shortcut::standardRecording();
}

void ShortcutRecorderModel::toggle()
{
    if (recording_)
        stopRecording();
    else
        startRecording();
}

void ShortcutRecorderModel::startRecording()
{
    result_.reset();
    recording_ = true;
    listening_.started(this);
    changed();
}

void ShortcutRecorderModel::stopRecording()
{
    if (!recording_)
        return;
    recording_ = false;
    listening_.stopped(this);
    changed();
}

bool ShortcutRecorderModel::handleKeyDown(const ShortcutKeyEvent& event)
{
    if (!recording_)
        return false;
    if (event.keyCode == kEscapeKeyCode && (event.carbonModifiers & kAnyModifier) == 0) {
        stopRecording();
        return true;
    }
    const auto candidate = shortcutFromEvent(event);
    // Hot keys come back with their old shortcuts before the new one replaces one of them.
    stopRecording();
    if (candidate)
        apply(*candidate);
    return true;
}

void ShortcutRecorderModel::apply(const Shortcut& shortcut)
{
    const auto problem = host_.setShortcut ? host_.setShortcut(shortcut) : std::nullopt;
    result_ = Result{shortcut, problem};
    changed();
}

std::vector<std::string> ShortcutRecorderModel::keyCaps() const
{
    return shortcutKeyNames(currentShortcut());
}

std::string ShortcutRecorderModel::accessibleLabel() const
{
    if (recording_)
        return "Recording a new shortcut";
    return "Shortcut: " + shortcutDisplayText(currentShortcut()) + ". Click to change.";
}

std::string shortcutIdleText(ShortcutKind kind, std::optional<bool> trayShown)
{
    if (kind == ShortcutKind::paste)
        return "Works from any app for 15 minutes after Copy for Markdown in a guide’s editor.";
    if (trayShown == true)
        return "Works from any app — or use the Quorva icon in the system tray.";
    if (trayShown == false)
        return "Works from any app while Quorva is open — or use the Quorva menu in its window.";
    return "Works from any app while Quorva is open.";
}

std::string ShortcutRecorderModel::message() const
{
    if (recording_)
        return "Hold Ctrl, Alt or Super and press a key. Esc cancels.";
    if (!result_)
        return shortcutIdleText(kind_, host_.trayShown ? std::optional<bool>(host_.trayShown()) : std::nullopt);
    if (!result_->problem)
        return shortcutDisplayText(result_->shortcut) + " is set. It works from any app.";
    return shortcutProblemText(*result_->problem, result_->shortcut);
}

bool ShortcutRecorderModel::showsReset() const
{
    return !recording_ && !(currentShortcut() == defaultShortcut());
}

std::string ShortcutRecorderModel::resetTitle() const
{
    return "Reset to " + shortcutDisplayText(defaultShortcut());
}

} // namespace quorva
