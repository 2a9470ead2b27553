#pragma once

#include "export/PasteClock.h"
#include "model/ClipSet.h"
#include "platform/PasteDesktop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The paste engine's waits, in seconds.
struct PasteTiming {
    double modifierPoll = 0.025;
    int modifierPolls = 40;
    double finalPause = 0.2;
    // How long a piece waits for the target to ask for it.
    double requestTimeout = 3.0;
    double requestPoll = 0.02;
    // Before a piece nobody asked for is offered again.
    double retryPause = 0.3;
};

// Pastes clip pieces one after the other into the window in front: keeps a
// copy of the user's clipboard, puts one piece on the clipboard, presses
// Ctrl+V for the user, waits until the target application itself has pulled
// the piece (on X11
// a target reads the clipboard only when it handles the paste, so moving on
// earlier would hand a slow target the next piece or the user's own
// clipboard), pauses, and goes on; at the end the user's clipboard goes back.
// A run stops early when asked to or when another window comes to the front,
// telling where, so that a later run resumes there. Main thread only.
class PasteEngine {
public:
    struct Outcome {
        enum class Kind { finished, needsAccessibility, stopped, interrupted, clipboardUnanswered };
        Kind kind = Kind::finished;
        // stopped, interrupted: the first piece that was not pasted.
        std::size_t at = 0;
        // clipboardUnanswered: why the user's clipboard could not be copied
        // (nothing was pasted, so that it is not lost).
        std::string problem;
        // The pieces of the run the target never took (it did not ask for
        // them): a window that takes text only leaves the pictures.
        std::vector<std::size_t> untaken;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    using Timing = PasteTiming;

    // The marker formats that tell clipboard history tools to leave the
    // contents out; written with empty data.
    static const std::vector<std::string>& markerFormats();

    PasteEngine(PasteClock& clock, PasteDesktop& desktop, PasteClipboard& clipboard, std::int64_t ownProcessID,
                Timing timing = {});
    ~PasteEngine();
    PasteEngine(const PasteEngine&) = delete;
    PasteEngine& operator=(const PasteEngine&) = delete;

    // Starts a run from `start` (negative: 0). `progress` gets the number of
    // pieces done after each piece, `shouldStop` is asked before each piece,
    // `done` gets the outcome (always later, never inline). Ignored while a
    // run is going.
    void paste(std::vector<ClipPiece> pieces, std::ptrdiff_t start, double textPause, double imagePause,
               std::function<void(std::size_t)> progress, std::function<bool()> shouldStop,
               std::function<void(Outcome)> done);
    bool isRunning() const { return run_ != nullptr; }
    // Pieces of the last run whose target never asked for them within the
    // time-out, after a second paste (the engine went on regardless).
    std::size_t unansweredPieces() const { return unanswered_.size(); }
    // Ends a run at once without telling its caller, giving the user's
    // clipboard back when the run holds it (the application quits).
    void abandon();

    // What one piece puts on the clipboard: UTF-8 text, or the picture bytes
    // as image/png (image/jpeg when they do not start like a PNG) plus the
    // decoded picture when it decodes; the marker formats with empty data.
    static ClipboardContent contentOf(const ClipPiece& piece);

private:
    struct Run;
    void pollModifiers(int polls);
    void takeTarget();
    void next(std::size_t index);
    void offer(std::size_t index, bool again);
    void awaitRequest(std::size_t index, std::uint64_t before, double since, bool again);
    void taken(std::size_t index, bool wasTaken);
    void restore();
    void end(Outcome outcome);
    void later(double seconds, std::function<void()> step);

    PasteClock& clock_;
    PasteDesktop& desktop_;
    PasteClipboard& clipboard_;
    const std::int64_t ownProcessID_;
    const Timing timing_;
    std::unique_ptr<Run> run_;
    std::vector<std::size_t> unanswered_;
};

} // namespace quorva
