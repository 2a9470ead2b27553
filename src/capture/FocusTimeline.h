#pragma once

#include "model/NormalizedPoint.h"
#include "model/UIElementInfo.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The keyboard focus of one recording over time: every focus change heard of
// on the look-up thread, on the recording clock, and the focus read right
// after each click. Tells which element a key typed at a given time went to.
// Written on the look-up thread, read when the tracker stops.
class FocusTimeline {
public:
    // What moved the focus (or may have) before a key.
    enum class Cause {
        click,    // a press of a mouse button: the focus read after it stands in for a missing event
        tab,      // Tab and its variants: the focus moves for sure
        maybe,    // Enter, Escape, a shortcut: a dialog may open or close
    };

    struct Answer {
        std::optional<UIElementInfo> element; // none: the element had no description
        bool known = false;                   // false: the focus at the key's time is not known
        std::optional<std::int64_t> processID; // of the application that owns the element, when known
        bool terminal = false;                 // the element is a terminal
    };

    struct Change {
        double time = 0;
        std::optional<UIElementInfo> element;
        std::optional<std::int64_t> processID;
        bool terminal = false;

        friend bool operator==(const Change&, const Change&) = default;
    };
    struct ClickRead {
        double clickTime = 0;
        double readTime = 0;
        std::optional<UIElementInfo> element;
        std::optional<std::int64_t> processID;
        bool terminal = false;

        friend bool operator==(const ClickRead&, const ClickRead&) = default;
    };
    struct TerminalText {
        double time = 0;
        std::string text;

        friend bool operator==(const TerminalText&, const TerminalText&) = default;
    };
    // Everything noted but the presses: the changes in time order, the
    // reads after clicks in the order made, the terminal texts in time order.
    struct Notes {
        std::vector<Change> changes;
        std::vector<ClickRead> reads;
        std::vector<TerminalText> terminalTexts;

        friend bool operator==(const Notes&, const Notes&) = default;
    };

    FocusTimeline() = default;
    explicit FocusTimeline(Notes notes);
    Notes notes() const;

    // A focus change heard at `time` (seconds on the recording clock), with
    // the process of the element's application when known.
    void noteChange(double time, std::optional<UIElementInfo> element,
                    std::optional<std::int64_t> processID = std::nullopt, bool terminal = false);

    // The element the press at `clickTime` landed on, as its look-up found it.
    void notePressed(double clickTime, UIElementInfo element);

    // What the focused terminal showed, read at or after `time`.
    void noteTerminalText(double time, std::string text);
    // The first terminal text read at or after `time`; none when none was.
    std::optional<std::string> terminalTextAfter(double time) const;
    // The first one read for a time from `from` to `to`; none when none was.
    std::optional<std::string> terminalTextBetween(double from, double to) const;
    // The focus as read at `readTime`, right after the click at `clickTime`.
    void noteAfterClick(double clickTime, double readTime, std::optional<UIElementInfo> element,
                        std::optional<std::int64_t> processID = std::nullopt, bool terminal = false);

    // The element a key typed at `keyTime` went to. `cause` is the last input
    // before the key that may have moved the focus, at `causeTime`. A change
    // up to `wait` seconds after the cause counts even when heard after the
    // key: the toolkit reports a change a moment after it happens.
    // A change to another field where typing may be secret (a password
    // field, a terminal, an element without description) heard up to `lag`
    // seconds after the key makes the answer unknown: the look-up thread
    // hears changes late, so the key may already have gone to that field.
    // Changes heard after `nextCauseTime` (the next input that may move the
    // focus) are that input's, except those within its `wait` that differ
    // from the last one there (the field it settled on).
    Answer at(double keyTime, std::optional<Cause> cause, double causeTime, double wait, double lag = 0,
              double nextCauseTime = std::numeric_limits<double>::infinity()) const;

    // Whether two descriptions name the same field (its value and the
    // sign-in fields in sight may differ between two reads).
    static bool sameField(const std::optional<UIElementInfo>& a, const std::optional<UIElementInfo>& b);

    // The menu item or menu bar item that had the focus at `time` (or up to a
    // moment before) and whose frame holds `location`: the item a click there
    // chose, read before its menu closed. The highlight may be heard up to
    // `heardLate` seconds after the press (toolkits report it with the press,
    // and a busy look-up thread hears it late). With `frameless`, an item
    // the toolkit gives no box (the options of Firefox's drop-down lists)
    // counts wherever the press was. With `listItems`, a list's item counts
    // too where its box holds `location` (Qt keeps the options of an open
    // drop-down list out of the window under the pointer): for a press the
    // caller found nothing, or only a window, for. An item without a box
    // counts only when it took the focus at `framelessSince` or later (when
    // the pointer came to the press's spot): one focused before (the current
    // item a list or menu focuses as it opens) was not under the pointer.
    std::optional<UIElementInfo> menuItemAt(double time, const NormalizedPoint& location,
                                            double heardLate = 0.1, bool frameless = false,
                                            bool listItems = false,
                                            double framelessSince = -std::numeric_limits<double>::infinity()) const;

    // The elements that took the focus after a press at `pressTime` and no
    // later than its release at `releaseTime`, in order (none for a change
    // whose element could not be read): toolkits move the focus to a control
    // as it is pressed, so the first is the control pressed, described when
    // the change was heard (possibly after the click took it away). A press
    // may move it twice, to the current option of a list it opened and to
    // the list's opener, in either order. Empty when the focus did not move
    // while the button was held.
    std::vector<std::optional<UIElementInfo>> focusedDuringPress(double pressTime, double releaseTime) const;

    // Whether a focus change heard after `time` has been noted.
    bool changedAfter(double time) const;
    // The latest time anything was noted; -1 without any note.
    double lastNote() const;

private:
    static bool maySeeSecrets(const Change& change);
    Answer answerAt(double keyTime, std::optional<Cause> cause, double causeTime, double wait,
                    double nextCauseTime) const;

    mutable std::mutex mutex_;
    std::vector<Change> changes_;  // in the order heard, so in time order
    std::vector<ClickRead> reads_;
    std::vector<std::pair<double, UIElementInfo>> pressed_; // by click time
    std::vector<TerminalText> terminalTexts_; // in time order
};

} // namespace quorva
