#pragma once

// The shortcut sheet's recorders without widgets: listening for the next
// key press, handing it to the application state and keeping its answer.
// One recorder listens at a time; the global hot keys stay suspended while
// any listens.

#include "capture/Shortcut.h"
#include "capture/ShortcutProblem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

enum class ShortcutKind { recording, paste };

// The sentence for a refused shortcut, with Linux key names.
std::string shortcutProblemText(const ShortcutProblem& problem, const Shortcut& shortcut);
// What a recorder says before a new shortcut was tried. The recording
// shortcut works from any app, and the tray icon (or, without a tray, the
// Quorva menu of the library window) starts a recording too; `trayShown`
// unknown gives only what is true in both cases. The paste shortcut works
// only after Copy for Markdown, which the editor holds (no menu does).
std::string shortcutIdleText(ShortcutKind kind, std::optional<bool> trayShown);

class ShortcutRecorderModel;

// Shared by the recorders of one sheet: starting one stops the other, and
// the hot keys are suspended from the first start until the last stop.
class ShortcutListening {
public:
    explicit ShortcutListening(std::function<void(bool suspend)> suspendHotKeys)
        : suspendHotKeys_(std::move(suspendHotKeys))
    {
    }
    ~ShortcutListening();
    ShortcutRecorderModel* active() const { return active_; }
    bool hotKeysSuspended() const { return suspended_; }

private:
    friend class ShortcutRecorderModel;
    void started(ShortcutRecorderModel* recorder);
    void stopped(ShortcutRecorderModel* recorder);

    std::function<void(bool)> suspendHotKeys_;
    ShortcutRecorderModel* active_ = nullptr;
    bool suspended_ = false;
};

class ShortcutRecorderModel {
public:
    struct Result {
        Shortcut shortcut;
        std::optional<ShortcutProblem> problem; // none: saved
        friend bool operator==(const Result&, const Result&) = default;
    };
    struct Host {
        std::function<Shortcut()> current;
        // Answers nothing when the shortcut is now in force, else why not.
        std::function<std::optional<ShortcutProblem>(const Shortcut&)> setShortcut;
        // Whether Quorva's icon shows in a system tray; unknown when unset.
        std::function<bool()> trayShown;
    };

    ShortcutRecorderModel(ShortcutKind kind, Host host, ShortcutListening& listening);
    ~ShortcutRecorderModel();

    ShortcutKind kind() const { return kind_; }
    bool isRecording() const { return recording_; }
    const std::optional<Result>& result() const { return result_; }
    Shortcut currentShortcut() const { return host_.current(); }
    Shortcut defaultShortcut() const;

    void toggle();
    void startRecording();
    void stopRecording();
    // A key-down while listening: a bare Escape cancels, anything else is the
    // candidate. Answers whether the key was taken (always, while listening).
    bool handleKeyDown(const ShortcutKeyEvent& event);
    void apply(const Shortcut& shortcut);
    void reset() { apply(defaultShortcut()); }

    // What the recorder shows.
    std::vector<std::string> keyCaps() const;
    std::string accessibleLabel() const;
    std::string message() const;
    bool messageIsProblem() const { return !recording_ && result_ && result_->problem; }
    bool messageIsSaved() const { return !recording_ && result_ && !result_->problem; }
    std::string toggleTitle() const { return recording_ ? "Cancel" : "Change shortcut"; }
    bool showsReset() const;
    std::string resetTitle() const;

    std::function<void()> onChange;

private:
    void changed()
    {
        if (onChange)
            onChange();
    }

    ShortcutKind kind_;
    Host host_;
    ShortcutListening& listening_;
    bool recording_ = false;
    std::optional<Result> result_;
};

} // namespace quorva
