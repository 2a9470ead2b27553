#pragma once

#include "capture/ClickCounter.h"
#include "capture/CircleGesture.h"
#include "capture/ElementInspector.h"
#include "capture/FocusTimeline.h"
#include "capture/InputTracking.h"
#include "capture/KeyClassifier.h"
#include "capture/KeyPasses.h"
#include "capture/LookupQueue.h"
#include "capture/ResolvedElements.h"
#include "platform/AccessibilityService.h"
#include "platform/InputEvents.h"
#include "platform/UptimeClock.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class X11Windows;

// Records the clicks, drags, scrolls, pointer rests, circling gestures and
// key presses of one recording as timeline events, each click, key, rest and
// scroll burst with the element involved. Lives on the main thread: events
// from the input source's thread are handed over in order, element look-ups
// run on their own queue and are joined when the tracker stops.
class InputTracker final : public QObject, public InputTracking {
    Q_OBJECT
public:
    struct Dependencies {
        std::unique_ptr<InputSource> input;                 // null: nothing is captured
        std::shared_ptr<AccessibilityService> accessibility; // used on the look-up queue only; may be null
        std::shared_ptr<WindowList> windowList;              // the fallback description; may be null
        const UptimeClock* clock = nullptr;                  // null: the host clock
        // Read on every key press, so a shortcut saved mid-recording applies at once.
        std::function<RecordingShortcutKey()> recordingShortcut;
        // Whether the current cursor is the pointing hand; none when unknown.
        std::function<std::optional<bool>()> pointingCursor;
        // Whether the front-most window at a global point is a pop-up (a menu
        // window no window manager looks after), asked at each left press
        // the input source did not read it with.
        std::function<bool(double x, double y)> popupAt;
        // The X window under a global point (0 when none), asked on the
        // look-up queue: tells whether a window came or went between a rest
        // and the click that followed.
        std::function<std::uint32_t(double x, double y)> windowIDAt;
        // The same, asked as each button goes down when the input source did
        // not read it with the press: the window pressed. A look-up that
        // meets another window there (the dialog the click took down)
        // describes what the press never touched.
        std::function<std::uint32_t(double x, double y)> pressedWindowAt;
        // The window a process shows whose window has the keyboard, when that
        // process is a terminal emulator's (by its desktop entry, its window's
        // class or its command); none for any other. Asked as keys come, on
        // the main thread, at most once a second per process.
        struct TerminalWindow {
            ScreenRect screen; // the window's own area, global points
            std::optional<std::string> title;
            ApplicationInfo application;
        };
        std::function<std::optional<TerminalWindow>(std::int64_t processID)> terminalWindow;
        // Whether a process is a terminal emulator's, asked on the look-up
        // thread of the element focused (QTermWidget tells of its screen as a
        // nameless pane, and of its tab as focused).
        std::function<bool(std::int64_t processID)> terminalProgram;
        // This application's identity, asked once when stopping; none skips the test.
        std::function<std::optional<std::string>()> ownBundleID;
        std::int64_t ownProcessID = -1; // -1: this process
        // Seconds stop() waits at most for focus changes and pending look-ups;
        // up to half as long again when the look-up thread was measured
        // behind, and by twice the delay measured (four seconds at most)
        // when that was a second or more.
        double lookupWaitLimit = 0.8;
        double focusWait = 0.4;         // seconds a focus change may be heard after the click or key that made it
        // Seconds a focus change may be heard after the key it preceded: a
        // change to another field heard this soon after a key leaves that
        // key's field in doubt. Grows with the look-up thread's measured delay.
        double focusLag = 1.0;
        double doubleClickInterval = 0; // the desktop's, in seconds; 0: the standard interval
    };

    InputTracker(const InputTrackingOptions& options, Dependencies dependencies, QObject* parent = nullptr);
    ~InputTracker() override;

    void start() override;
    std::vector<TimelineEvent> stop() override;
    bool capturesKeyboard() const override { return capturesKeyboard_; }
    // A copy of events(); on the main thread like every other call.
    std::vector<TimelineEvent> eventsSoFar() override { return events_; }
    std::vector<TypingToConfirm> typingToConfirm() override { return toConfirm_; }
    void setPressListener(std::function<void(double time)> listener) override { pressListener_ = std::move(listener); }
    std::optional<CaptureEvidence> evidence() override { return evidence_; }

    // One event, on the main thread. Also used directly by tests.
    void handle(const RawInputEvent& event);
    // The 0.1-second rest check.
    void checkHover();
    // How long the pointer rests before the element under it is read for the
    // click that may follow: the rest that makes a hover, whose look-up it is.
    // (A shorter one would queue a look-up before nearly every click, and on a
    // busy bus hold up the click's own.)
    static constexpr double kLookupRest = 0.35;

    // Everything recorded so far (after stop: joined and masked, unfiltered).
    const std::vector<TimelineEvent>& events() const { return events_; }
    // Keys stored as bullets because the focus at their time was not known.
    int keysWithUnknownFocus() const { return keysWithUnknownFocus_; }
    double restDelay() const { return restDelay_; }

private:
    NormalizedPoint normalized(double x, double y) const;
    void append(TimelineEvent event);
    // `pressedWindow`: for a press, the window under it as it went down (0 when unknown).
    // `pressedWindow` (and whether it is a pop-up): the window a press was on,
    // as it went down; `previousPress`: the left press before this one.
    void appendWithLookup(TimelineEvent event, double x, double y, bool focused, std::uint32_t pressedWindow = 0,
                          bool pressedPopup = false, std::optional<std::size_t> previousPress = std::nullopt);
    void lookUpRest();
    void moveRule(const RawInputEvent& event, double now, const NormalizedPoint& location);
    void finishDrag(double upTime);
    void deliverPending();
    void followFocus();
    void readTerminalAfter(double time);
    // What the stop-time passes read, once every look-up is joined.
    CaptureEvidence gatherEvidence(const std::optional<std::string>& ownBundleID) const;

    InputTrackingOptions options_;
    Dependencies deps_;
    const UptimeClock& clock_;
    std::shared_ptr<ElementInspector> inspector_;
    std::shared_ptr<ResolvedElements> resolved_;
    std::unique_ptr<LookupQueue> inspectorQueue_;
    std::shared_ptr<FocusTimeline> focus_;
    // Whether the service answers: 0 not known yet, 1 yes (keys take the focus
    // timeline), 2 no (nothing is known of any element).
    std::shared_ptr<std::atomic<int>> focusKnowable_;
    bool followingFocus_ = false;
    // The terminal windows asked for, by process, with when.
    struct AskedTerminal {
        double at = 0;
        std::optional<UIElementInfo> window;
    };
    std::map<std::int64_t, AskedTerminal> terminalWindows_;
    std::optional<UIElementInfo> terminalWindowOf(std::int64_t processID, double now);
    std::vector<KeyContext> keyContexts_;
    std::vector<double> causeTimes_; // every click and non-text key, in order
    double lastTextKeyTime_ = -1;
    // The longest a look-up job waited for the look-up thread, in seconds.
    std::shared_ptr<std::atomic<double>> lookupDelay_ = std::make_shared<std::atomic<double>>(0.0);
    bool timelineComplete_ = true;
    // When the timeline is not complete: up to when (recording clock) every
    // focus change was told to it all the same, when the service knows.
    std::optional<double> focusToldUntil_;
    // The last terminal that had the focus; touched on the look-up thread only.
    std::shared_ptr<AccessibleElementRef> terminal_ = std::make_shared<AccessibleElementRef>(); // every focus change heard until the tracker stopped was noted
    std::vector<std::size_t> pressesOnPopups_; // indices of left presses that landed on a pop-up
    // Indices of left presses the display server placed on no pop-up, read in
    // its order with the press (not asked afterwards).
    std::vector<std::size_t> pressesOffPopups_;
    // When the pointer came to each left press's spot (its last move before
    // the press), by event index: a highlight from before is not the pointer's.
    std::map<std::size_t, double> pressArrivals_;
    std::optional<std::size_t> lastLeftPress_;
    std::optional<FocusTimeline::Cause> lastCause_;
    double lastCauseTime_ = 0;
    int keysWithUnknownFocus_ = 0;
    // After stop(): the runs of keys made bullets only because their field
    // or echo was not known, with their text as typed. Memory only: never
    // stored, never logged.
    std::vector<TypingToConfirm> toConfirm_;
    std::vector<std::size_t> kept_; // after stop(): the indices of the events the recording keeps
    ClickCounter clicks_;

    std::vector<TimelineEvent> events_;
    std::function<void(double time)> pressListener_;
    // After stop(): its evidence, typed text as decided.
    std::optional<CaptureEvidence> evidence_;
    bool capturesKeyboard_ = false;
    bool started_ = false;
    bool stopped_ = false;
    double lastMoveTime_ = -1;
    std::optional<NormalizedPoint> lastMovePoint_;
    double lastScrollTime_ = -10;
    QTimer hoverTimer_;
    double rawMoveTime_ = -1;
    PointerPoint rawMovePoint_;
    bool hoverPending_ = false;
    int buttonsDown_ = 0;
    std::vector<std::pair<double, PointerPoint>> dragPath_;
    std::optional<std::size_t> dragDownIndex_;
    double restDelay_ = 0.35;
    // The rest look-up of the pointer's current position, while it has not moved since.
    std::optional<std::size_t> rest_;
    PointerPoint restPoint_;
    std::size_t restCount_ = 0;
    // The rest look-up of the spot each press was made at, and the window
    // the press was on (0 unknown), by event index.
    std::map<std::size_t, PressRest> pressRests_;

    // Hand-over from the input source's thread.
    std::mutex pendingMutex_;
    std::deque<RawInputEvent> pending_;
    bool deliveryPosted_ = false;
};

// What a tracker needs of an X session but its accessibility service: its
// input, read with the window under each press, and the answers of its
// windows. `display` empty means $DISPLAY.
InputTracker::Dependencies x11TrackerDependencies(const std::shared_ptr<X11Windows>& windows,
                                                  const std::string& display = {});
// The tracker of one recording on this X session, with AT-SPI look-ups.
std::unique_ptr<InputTracking> makeX11InputTracker(const InputTrackingOptions& options);
InputTrackerFactory x11InputTrackerFactory();
// Whether the accessibility bus answers (bounded wait).
AccessibilityTrustCheck atspiTrustCheck();

} // namespace quorva
