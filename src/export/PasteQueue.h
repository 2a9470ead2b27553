#pragma once

// The paste queue: prepares a guide's clip set, waits armed for the paste
// shortcut for up to 15 minutes, and runs the paste engine over the pieces,
// stopping on Stop, Esc or another window coming forward and resuming from
// the first piece not pasted. Its floating panel shows where it is.

#include "export/PasteClock.h"
#include "export/PasteEngine.h"
#include "model/ClipSet.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class HotKeyRegistrar;
class PasteQueue;

// The window that shows the queue (PastePanel); tests hand in a fake.
class PastePanelHost {
public:
    virtual ~PastePanelHost() = default;
    // Shows the panel for the queue (placing it when it was hidden).
    virtual void show(PasteQueue& queue) = 0;
    virtual void hide() = 0;
};

// What the queue is made over. Null services: a queue that can prepare
// but never pastes (no keystrokes can be posted) and shows no panel.
struct PasteQueueServices {
    PasteClock* clock = nullptr;
    PasteDesktop* desktop = nullptr;
    PasteClipboard* clipboard = nullptr;
    // Takes the Esc key only while a run is going.
    HotKeyRegistrar* escapeKey = nullptr;
    PastePanelHost* panel = nullptr;
    std::int64_t ownProcessID = 0;
    PasteTiming timing;
    // Runs the building of a clip set off the interface thread; when empty
    // it is built in place (tests with a manual clock).
    std::function<void(std::function<void()>)> background;
};

class PasteQueue : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { pasting, stopped, idle, preparing, ready, finished };
        Kind kind = Kind::idle;
        // pasting: pieces done so far; stopped: the first piece not pasted;
        // preparing: steps drawn so far.
        std::size_t count = 0;
        // stopped: the reason shown to the user.
        std::string why;
        // preparing: steps to draw in all (0 until the first is drawn).
        std::size_t total = 0;
        // finished: the pictures and texts the target did not take.
        std::size_t missedPictures = 0;
        std::size_t missedTexts = 0;

        static Phase of(Kind k) { return {k, 0, {}}; }
        static Phase finished(std::size_t missedPictures, std::size_t missedTexts)
        {
            return {Kind::finished, 0, {}, 0, missedPictures, missedTexts};
        }
        // finished with pieces the target did not take: the panel stays to say so.
        bool missedSome() const { return missedPictures + missedTexts > 0; }
        static Phase pasting(std::size_t done) { return {Kind::pasting, done, {}}; }
        static Phase stopped(std::size_t at, std::string why) { return {Kind::stopped, at, std::move(why)}; }
        static Phase preparing(std::size_t drawn, std::size_t total) { return {Kind::preparing, drawn, {}, total}; }
        bool is(Kind k) const { return kind == k; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    using Services = PasteQueueServices;

    // Builds the clip set when the preparation gets to it; none when the
    // guide is gone by then. May throw; the message reaches onFailure. With
    // a background runner it runs there: it must then read only what it
    // owns. Steps drawn are reported to the phase; a Cancel stops the
    // drawing within a step.
    using ClipSetSource = std::function<std::optional<ClipSet>()>;

    static constexpr double kPreparePause = 0.03;
    static constexpr double kTextPause = 0.15;
    static constexpr double kImagePause = 0.45;
    static constexpr double kExpirySeconds = 900;
    static constexpr double kFinishedLinger = 2.5;
    // The stored key code of Escape.
    static constexpr std::uint32_t kEscapeKeyCode = 53;

    explicit PasteQueue(Services services = {}, QObject* parent = nullptr);
    ~PasteQueue() override;

    const Phase& phase() const { return phase_; }
    const std::optional<ClipSet>& clips() const { return clips_; }
    const std::string& shortcutText() const { return shortcutText_; }
    void setShortcutText(const std::string& text);
    // Armed: a clip set is held in the phases ready or stopped.
    bool isArmed() const;
    bool stopRequested() const { return stopRequested_; }
    // The Stop button: the run stops before its next piece.
    void requestStop() { stopRequested_ = true; }
    bool isEscapeListening() const { return escapeHandle_.has_value(); }
    const PasteEngine& engine() const { return *engine_; }

    std::function<void(bool)> onArmChange = [](bool) {};
    std::function<void(const std::string&)> onFailure = [](const std::string&) {};

    // Shows the panel, then builds and arms the set after a short pause (so
    // the panel draws before the pictures are rendered). Ignored while pasting.
    void prepare(ClipSetSource source);
    // The same, where `start` runs on the interface thread when the
    // preparation gets to it and answers the building to run (none: the
    // guide is gone and nothing gets armed).
    using ClipSetStart = std::function<ClipSetSource()>;
    void prepareFrom(ClipSetStart start);
    // Starts or resumes a run when armed; otherwise does nothing.
    void startPasting();
    // Forgets the set, stops everything, releases the shortcut and hides the panel.
    void disarm();
    // (Re)starts the 15-minute expiry.
    void armExpiry();
    // Takes the Esc key (true) or gives it back (false).
    void setEscMonitor(bool on);
    // The application quits: a run ends at once with the user's clipboard
    // given back, and the queue disarms.
    void shutDown();

signals:
    void phaseChanged();
    void clipsChanged();
    void shortcutTextChanged();

private:
    void setPhase(Phase phase);
    void runEnded(std::size_t start, PasteEngine::Outcome outcome);

    Services services_;
    std::unique_ptr<PasteClock> ownClock_;
    std::unique_ptr<PasteDesktop> ownDesktop_;
    std::unique_ptr<PasteClipboard> ownClipboard_;
    std::unique_ptr<PasteEngine> engine_;
    Phase phase_;
    std::optional<ClipSet> clips_;
    std::string shortcutText_;
    bool stopRequested_ = false;
    std::optional<std::uint64_t> escapeHandle_;
    std::unique_ptr<PasteTimer> expiry_;
    std::unique_ptr<PasteTimer> preparation_;
    std::unique_ptr<PasteTimer> linger_;
    std::uint64_t preparationNumber_ = 0;
    std::shared_ptr<std::atomic<bool>> preparationCancel_;
};

} // namespace quorva
