#pragma once

// Hand-driven time and a scripted desktop for the paste engine and queue:
// a target application that reads the clipboard when it gets Ctrl+V (at
// once, late or never), a clipboard that counts its readers, an Esc key the
// test presses, and a panel that records what it was told.

#include "export/PasteClock.h"
#include "export/PasteQueue.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/PasteDesktop.h"

#include <algorithm>
#include <ostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

inline void PrintTo(const PasteQueue::Phase& phase, std::ostream* out)
{
    static const char* const names[] = {"pasting", "stopped", "idle", "preparing", "ready", "finished"};
    *out << names[int(phase.kind)] << "(" << phase.count << (phase.why.empty() ? "" : ", " + phase.why) << ")";
}

} // namespace quorva

namespace quorva::test {

class ManualPasteClock final : public PasteClock {
public:
    struct Entry {
        double due = 0;
        std::uint64_t order = 0;
        std::function<void()> action;
        bool done = false;
    };
    class Timer final : public PasteTimer {
    public:
        explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        ~Timer() override { cancel(); }
        void cancel() override { entry_->done = true; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    double now = 100;

    double seconds() override { return now; }
    std::unique_ptr<PasteTimer> after(double seconds, std::function<void()> action) override
    {
        auto entry
            = std::make_shared<Entry>(Entry { now + std::max(0.0, seconds), nextOrder_++, std::move(action), false });
        entries_.push_back(entry);
        return std::make_unique<Timer>(entry);
    }

    // Moves time forward, firing every due timer in order.
    void advance(double seconds)
    {
        const double end = now + seconds;
        for (int guard = 0; guard < 1000000; ++guard) {
            std::shared_ptr<Entry> next;
            for (const auto& e : entries_)
                if (!e->done && e->due <= end + 1e-9 &&
                    (!next || e->due < next->due || (e->due == next->due && e->order < next->order)))
                    next = e;
            if (!next) {
                now = std::max(now, end);
                std::erase_if(entries_, [](const auto& e) { return e->done; });
                return;
            }
            now = std::max(now, next->due);
            next->done = true;
            auto action = std::move(next->action);
            action();
        }
        throw std::runtime_error("timers never settled");
    }
    std::size_t pending() const
    {
        return std::size_t(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->done; }));
    }

private:
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t nextOrder_ = 0;
};

class FakeClipboard final : public PasteClipboard {
public:
    ClipboardContent content;
    std::vector<ClipboardContent> writes;
    // Data requests by the window whose application asked.
    std::map<std::uint32_t, std::uint64_t> requests;

    // Set: a read never gets the copy and answers this reason.
    std::optional<std::string> unanswered;
    // Set: a read's answer is kept there, for the test to give later.
    ReadDone* holdReads = nullptr;
    int reads = 0;
    void read(ReadDone done) override
    {
        ++reads;
        if (holdReads)
            *holdReads = std::move(done);
        else if (unanswered)
            done(std::nullopt, *unanswered);
        else
            done(content, {});
    }
    std::function<void()> onWrite;

    void write(const ClipboardContent& c) override
    {
        content = c;
        writes.push_back(c);
        if (onWrite)
            onWrite();
    }
    std::uint64_t dataRequests(std::uint32_t window) override { return requests[window]; }
};

// The application in front. On Ctrl+V it reads the clipboard after
// `readDelay` seconds (none: it never reads), keeping what it got.
class FakeDesktop final : public PasteDesktop {
public:
    FakeDesktop(ManualPasteClock& clock, FakeClipboard& clipboard) : clock_(clock), clipboard_(clipboard) {}

    bool keysAllowed = true;
    int modifierPollsHeld = 0;
    int modifierPolls = 0;
    std::optional<FrontWindow> front = FrontWindow{0x400001, 4242};
    std::optional<double> readDelay = 0.05;
    // A target that takes text only: a picture's keystroke reads nothing.
    bool takesPictures = true;
    // This many first keystrokes reach the target before it heard that the
    // clipboard changed: it reads nothing for them.
    int keystrokesBeforeTheChange = 0;
    int keystrokes = 0;
    std::vector<ClipboardContent> received;
    std::function<void()> onKeystroke;

    bool canPostKeys() override { return keysAllowed; }
    bool modifiersHeld() override { return ++modifierPolls <= modifierPollsHeld; }
    std::optional<FrontWindow> frontWindow() override { return front; }
    void postPasteKeystroke() override
    {
        ++keystrokes;
        if (onKeystroke)
            onKeystroke();
        if (!readDelay || keystrokes <= keystrokesBeforeTheChange)
            return;
        if (!takesPictures && !clipboard_.content.data("text/plain"))
            return;
        const std::uint32_t window = front ? front->window : 0;
        reads_.push_back(clock_.after(*readDelay, [this, window] {
            ++clipboard_.requests[window];
            received.push_back(clipboard_.content);
        }));
    }

    // The texts (or "picture") the target pasted, in order.
    std::vector<std::string> pasted() const
    {
        std::vector<std::string> out;
        for (const auto& c : received) {
            if (const auto* text = c.data("text/plain"))
                out.push_back(*text);
            else if (c.data("image/png") || c.data("image/jpeg"))
                out.push_back("picture");
            else
                out.push_back("?");
        }
        return out;
    }

private:
    ManualPasteClock& clock_;
    FakeClipboard& clipboard_;
    std::vector<std::unique_ptr<PasteTimer>> reads_;
};

// Takes one key at a time; the test presses what is registered.
class FakeEscapeKey final : public HotKeyRegistrar {
public:
    struct Registration {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        Pressed pressed;
    };
    std::map<Handle, Registration> registered;
    int registrations = 0;

    std::optional<Handle> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, Pressed pressed) override
    {
        ++registrations;
        registered[next_] = {keyCode, modifiers, std::move(pressed)};
        return next_++;
    }
    void unregisterHotKey(Handle handle) override { registered.erase(handle); }
    bool isUsedBySystem(std::uint32_t, std::uint32_t, std::string_view) override { return false; }

    // Presses a key: only a registered combination reaches anyone.
    void press(std::uint32_t keyCode, std::uint32_t modifiers = 0)
    {
        for (auto& [handle, r] : registered)
            if (r.keyCode == keyCode && r.modifiers == modifiers) {
                auto pressed = r.pressed;
                pressed();
                return;
            }
    }

private:
    Handle next_ = 1;
};

class FakePanel final : public PastePanelHost {
public:
    bool visible = false;
    int shows = 0;
    void show(PasteQueue&) override
    {
        visible = true;
        ++shows;
    }
    void hide() override { visible = false; }
};

inline ClipSet sampleClips(int steps, bool pictures)
{
    ClipSet set;
    set.guideTitle = "Guide";
    set.stepCount = steps;
    set.pieces.push_back(ClipPiece::text("# Guide\n\n"));
    for (int i = 1; i <= steps; ++i) {
        set.pieces.push_back(ClipPiece::text("## Step " + std::to_string(i) + "\n\n"));
        if (pictures)
            set.pieces.push_back(ClipPiece::image(std::string("\x89PNG\r\n\x1a\n", 8) + "step" + std::to_string(i),
                                                  "step-0" + std::to_string(i) + ".png"));
    }
    return set;
}

} // namespace quorva::test
