#pragma once

// The Pin a Guide flow from its start to the saved pin: the target
// application, the selection overlay, the hover highlight, the pick, the
// reading of the picked element, the guide picker, the saved pin and the
// toast. Every way out goes through one reset. Each run has a generation
// number: answers of an earlier run (a late hover, capture or guide list)
// are dropped, so they can never tear down or change a newer run. Reading
// always ends: by its answer, by Esc, or by a deadline.

#include "pins/BrowserCatalog.h"
#include "pins/CapturedElement.h"
#include "pins/GuideSearchModel.h"
#include "pins/PinStore.h"
#include "platform/ActivationObserver.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace quorva {

// A running application as the flow targets it.
struct RunningApp {
    std::int64_t processID = 0;
    std::optional<std::string> bundleID; // desktop entry id, else window class
    std::string name;
    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

struct PinTargetApp {
    RunningApp app;
    std::string name; // the catalogue's name for a browser
    std::optional<BrowserCatalog::Browser> browser;
};

struct HoverTarget {
    QRect frame;
    std::string summary;
};

// The page element inspector as the flow uses it. Its calls run on the
// inspection queue, never on the interface thread.
class PinInspector {
public:
    virtual ~PinInspector() = default;
    virtual const PinTargetApp& target() const = 0;
    virtual std::optional<HoverTarget> hoverTarget(QPoint point) = 0;
    // Throws PageCaptureError.
    virtual CapturedElement capture(QPoint point) = 0;
};

// The pick: the pick click, Esc and the right button, caught system-wide.
class PinSelectionTap {
public:
    virtual ~PinSelectionTap() = default;
    // False when the desktop refuses (another program holds the pointer).
    virtual bool start() = 0;
    // Releases everything; safe to call twice.
    virtual void stop() = 0;
    std::function<void(QPoint)> onSelect;
    std::function<void()> onCancel;
};

struct PinOverlayModel {
    std::string message;
    std::optional<QRect> highlight;
    std::optional<std::string> label;
    bool isReading = false;
    friend bool operator==(const PinOverlayModel&, const PinOverlayModel&) = default;
};

class PinOverlay {
public:
    virtual ~PinOverlay() = default;
    virtual void show(const PinOverlayModel& model) = 0;
    virtual void update(const PinOverlayModel& model) = 0;
    virtual void hide() = 0;
};

class GuidePicker {
public:
    virtual ~GuidePicker() = default;
    virtual void show(GuideSearchModel& model, QRect nextTo) = 0;
    virtual void close() = 0;
};

// Everything the flow reaches of the desktop and the application.
struct PinFlowEnvironment {
    std::function<bool()> isTrusted;
    std::function<std::optional<RunningApp>()> frontmostApp;
    // The running application with this id, when one runs.
    std::function<std::optional<RunningApp>(const std::string&)> runningApp;
    std::optional<std::string> ownBundleID = std::string("quorva");
    std::int64_t ownProcessID = -1;
    // Null when the application can't take pins.
    std::function<std::shared_ptr<PinInspector>(const RunningApp&)> makeInspector;
    std::function<void(const RunningApp&)> activate;
    // Reports each application that comes to the front while the returned
    // observer lives (null when the desktop can't tell).
    std::function<std::unique_ptr<ActivationObserver>(ActivationObserver::Callback)> observeActivations;
    std::function<std::unique_ptr<PinSelectionTap>()> makeTap;
    std::function<std::unique_ptr<PinOverlay>()> makeOverlay;
    std::function<std::unique_ptr<GuidePicker>()> makePicker;
    std::function<std::optional<QPoint>()> pointer;
    std::function<void(std::string title, std::string message)> alert;
    std::function<void(std::string title, std::string icon)> toast;
    std::function<std::vector<SessionSummary>()> sessions;
    std::function<PinStore*()> store;
    // Runs a job on the inspection queue (one at a time, in order).
    std::function<void(std::function<void()>)> inspect;
    // Runs a job off the interface thread.
    std::function<void(std::function<void()>)> background;
    // Brings a result back to the interface thread.
    std::function<void(std::function<void()>)> toMain;
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::function<Date()> now;
    bool useTimers = true; // tests drive the pointer poll and the deadline themselves
};

class PinCoordinator : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, selecting, reading, searching, saving };

    static constexpr std::chrono::milliseconds kPollInterval{70};
    static constexpr std::chrono::seconds kStillLimit{60};
    static constexpr std::chrono::seconds kReadingDeadline{8};

    explicit PinCoordinator(PinFlowEnvironment environment, QObject* parent = nullptr);
    ~PinCoordinator() override;

    Phase phase() const { return phase_; }
    std::uint64_t generation() const { return generation_; }
    const PinOverlayModel& overlayModel() const { return overlayModel_; }
    GuideSearchModel* searchModel() const { return model_.get(); }

    // `lastAppBundleID`: the last other application that was in front, the
    // target when the flow is started from one of this application's windows.
    void start(const std::optional<std::string>& lastAppBundleID);
    void cancel();
    // Another application came to the front.
    void appActivated(std::optional<std::int64_t> processID);
    // One firing of the pointer timer.
    void pollPointer();
    // The reading deadline of the run `generation` passed.
    void readingTimedOut(std::uint64_t generation);

signals:
    void phaseChanged();

private:
    void setPhase(Phase phase);
    void pick(QPoint point);
    void showHover(std::uint64_t generation, std::optional<HoverTarget> hover);
    void finishReading(std::uint64_t generation, std::optional<CapturedElement> captured, std::string error);
    void showPicker(CapturedElement captured);
    void pinGuide(const GuideSearchEntry& entry);
    void reset();
    void stopTracking(bool keepOverlay);
    void retireObserver();
    void refuse(const char* title, const std::string& message);

    PinFlowEnvironment env_;
    Phase phase_ = Phase::idle;
    std::uint64_t generation_ = 0;
    std::optional<RunningApp> target_;
    std::shared_ptr<PinInspector> inspector_;
    std::unique_ptr<PinSelectionTap> tap_;
    std::unique_ptr<PinOverlay> overlay_;
    bool overlayShown_ = false;
    PinOverlayModel overlayModel_;
    std::unique_ptr<GuideSearchModel> model_;
    std::unique_ptr<GuidePicker> picker_;
    std::unique_ptr<PinSelectionTap> retiredTap_;
    std::unique_ptr<ActivationObserver> activationObserver_;
    std::unique_ptr<ActivationObserver> retiredObserver_;
    std::unique_ptr<GuidePicker> retiredPicker_;
    std::unique_ptr<GuideSearchModel> retiredModel_;
    QTimer* pollTimer_ = nullptr;
    QTimer* deadlineTimer_ = nullptr;
    bool hoverInFlight_ = false;
    QPoint lastPointer_;
    std::chrono::steady_clock::time_point lastMovement_;
};

// The live display of stored pins on pages and in applications: not shown
// on this system (markers are not drawn), so stopping it only counts.
class PinHighlighter {
public:
    void stop() { ++stops_; }
    int stopCount() const { return stops_; }

private:
    int stops_ = 0;
};

// The texts of the flow.
inline constexpr const char* kOpenTheAppFirstTitle = "Open the app or page first";
inline constexpr const char* kOpenTheAppFirstMessage =
    "Pin a Guide works in apps and on web pages in Chromium, Google Chrome, Brave, Edge or Firefox. Bring the app "
    "or page to the front, then choose “Pin a Guide…” in the Pinned Guides window.";

} // namespace quorva
