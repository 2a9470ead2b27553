#include "export/PasteQueue.h"

#include "platform/HotKeyRegistrar.h"

#include "document/PageWriters.h"

#include <QCoreApplication>
#include <QPointer>

namespace quorva {

namespace {

// Stands in when the queue is made without a desktop: nothing can be posted.
class NoPasteDesktop final : public PasteDesktop {
public:
    bool canPostKeys() override { return false; }
    bool modifiersHeld() override { return false; }
    std::optional<FrontWindow> frontWindow() override { return std::nullopt; }
    void postPasteKeystroke() override {}
};

class NoPasteClipboard final : public PasteClipboard {
public:
    void read(ReadDone done) override { done(ClipboardContent{}, {}); }
    void write(const ClipboardContent&) override {}
    std::uint64_t dataRequests(std::uint32_t) override { return 0; }
};

} // namespace

PasteQueue::PasteQueue(Services services, QObject* parent) : QObject(parent), services_(services)
{
    if (!services_.clock) {
        ownClock_ = std::make_unique<QtPasteClock>();
        services_.clock = ownClock_.get();
    }
    if (!services_.desktop) {
        ownDesktop_ = std::make_unique<NoPasteDesktop>();
        services_.desktop = ownDesktop_.get();
    }
    if (!services_.clipboard) {
        ownClipboard_ = std::make_unique<NoPasteClipboard>();
        services_.clipboard = ownClipboard_.get();
    }
    engine_ = std::make_unique<PasteEngine>(*services_.clock, *services_.desktop, *services_.clipboard,
                                            services_.ownProcessID, services_.timing);
}

PasteQueue::~PasteQueue()
{
    // Timers and the engine go before the services they call.
    engine_->abandon();
    setEscMonitor(false);
    expiry_.reset();
    preparation_.reset();
    linger_.reset();
}

void PasteQueue::setShortcutText(const std::string& text)
{
    if (text == shortcutText_)
        return;
    shortcutText_ = text;
    emit shortcutTextChanged();
}

void PasteQueue::setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

bool PasteQueue::isArmed() const
{
    return clips_ && (phase_.is(Phase::Kind::ready) || phase_.is(Phase::Kind::stopped));
}

void PasteQueue::prepare(ClipSetSource source)
{
    prepareFrom([source = std::move(source)] { return source; });
}

void PasteQueue::prepareFrom(ClipSetStart start)
{
    if (phase_.is(Phase::Kind::pasting))
        return;
    linger_.reset();
    setPhase(Phase::of(Phase::Kind::preparing));
    if (services_.panel)
        services_.panel->show(*this);
    const std::uint64_t number = ++preparationNumber_;
    if (preparationCancel_)
        preparationCancel_->store(true);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    preparationCancel_ = cancel;
    preparation_ = services_.clock->after(kPreparePause, [this, number, cancel, start = std::move(start)]() mutable {
        // A Cancel (or another preparation) since then: nothing gets armed.
        if (number != preparationNumber_ || !phase_.is(Phase::Kind::preparing))
            return;
        ClipSetSource source = start ? start() : ClipSetSource{};
        if (!source) {
            disarm();
            return;
        }
        QPointer<PasteQueue> self(this);
        // Called on the interface thread with what the building gave.
        auto finish = [self, number](std::optional<ClipSet> set, std::string failure) {
            if (!self || number != self->preparationNumber_ || !self->phase_.is(Phase::Kind::preparing))
                return;
            if (!set) {
                self->disarm();
                if (!failure.empty())
                    self->onFailure(failure);
                return;
            }
            self->clips_ = std::move(set);
            emit self->clipsChanged();
            self->setPhase(Phase::of(Phase::Kind::ready));
            self->onArmChange(true);
            self->armExpiry();
        };
        auto build = [self, number, cancel](const ClipSetSource& source, bool inPlace, std::string& failure) {
            std::optional<ClipSet> set;
            try {
                RenderWatch watch(
                    [self, number, inPlace](std::size_t drawn, std::size_t total) {
                        auto report = [self, number, drawn, total] {
                            if (self && number == self->preparationNumber_ &&
                                self->phase_.is(Phase::Kind::preparing))
                                self->setPhase(Phase::preparing(drawn, total));
                        };
                        if (inPlace)
                            report();
                        else
                            QMetaObject::invokeMethod(QCoreApplication::instance(), report, Qt::QueuedConnection);
                    },
                    cancel.get());
                set = source();
            } catch (const RenderCancelled&) {
            } catch (const std::exception& error) {
                failure = error.what();
            }
            return set;
        };
        if (!services_.background) {
            std::string failure;
            auto set = build(source, true, failure);
            finish(std::move(set), std::move(failure));
            return;
        }
        services_.background([build, finish, source = std::move(source)]() mutable {
            std::string failure;
            auto set = build(source, false, failure);
            // The source (and what it holds) is let go on the interface thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [finish, set = std::move(set), failure = std::move(failure), source = std::move(source)]() mutable {
                    source = nullptr;
                    finish(std::move(set), std::move(failure));
                },
                Qt::QueuedConnection);
        });
    });
}

void PasteQueue::startPasting()
{
    if (!clips_)
        return;
    std::size_t start = 0;
    if (phase_.is(Phase::Kind::ready))
        start = 0;
    else if (phase_.is(Phase::Kind::stopped))
        start = phase_.count;
    else
        return;
    stopRequested_ = false;
    setPhase(Phase::pasting(start));
    expiry_.reset();
    if (services_.panel)
        services_.panel->show(*this);
    setEscMonitor(true);
    engine_->paste(
        clips_->pieces, std::ptrdiff_t(start), kTextPause, kImagePause,
        [this](std::size_t done) {
            if (phase_.is(Phase::Kind::pasting))
                setPhase(Phase::pasting(done));
        },
        [this] { return stopRequested_; }, [this, start](PasteEngine::Outcome outcome) { runEnded(start, outcome); });
}

void PasteQueue::runEnded(std::size_t start, PasteEngine::Outcome outcome)
{
    setEscMonitor(false);
    // Disarmed while the run was going: it only had to end.
    if (!phase_.is(Phase::Kind::pasting))
        return;
    using Kind = PasteEngine::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::finished: {
        std::size_t pictures = 0;
        for (const std::size_t piece : outcome.untaken)
            if (clips_ && piece < clips_->pieces.size() && clips_->pieces[piece].asImage())
                ++pictures;
        const Phase finished = Phase::finished(pictures, outcome.untaken.size() - pictures);
        setPhase(finished);
        onArmChange(false);
        // What the target left is said, and stays until the panel is closed
        // (or the queue expires); a whole paste goes by itself.
        if (finished.missedSome()) {
            armExpiry();
            return;
        }
        linger_ = services_.clock->after(kFinishedLinger, [this] {
            if (phase_.is(Phase::Kind::finished))
                disarm();
        });
        return;
    }
    case Kind::stopped:
        setPhase(Phase::stopped(outcome.at, "Stopped"));
        break;
    case Kind::interrupted:
        setPhase(Phase::stopped(outcome.at, outcome.at == start ? "Click where the guide should go first"
                                                                : "Another window came forward"));
        break;
    case Kind::needsAccessibility:
        setPhase(Phase::stopped(start, "Quorva can’t paste here: the X display offers no input access (XTEST)"));
        break;
    case Kind::clipboardUnanswered:
        setPhase(Phase::stopped(start, "Nothing was pasted: " + outcome.problem
                                           + " (try again once it responds, or copy something else first)"));
        break;
    }
    armExpiry();
}

void PasteQueue::disarm()
{
    expiry_.reset();
    preparation_.reset();
    linger_.reset();
    ++preparationNumber_;
    if (preparationCancel_)
        preparationCancel_->store(true);
    stopRequested_ = true;
    setEscMonitor(false);
    if (clips_) {
        clips_.reset();
        emit clipsChanged();
    }
    setPhase(Phase::of(Phase::Kind::idle));
    onArmChange(false);
    if (services_.panel)
        services_.panel->hide();
}

void PasteQueue::armExpiry()
{
    expiry_ = services_.clock->after(kExpirySeconds, [this] {
        if (!phase_.is(Phase::Kind::pasting))
            disarm();
    });
}

void PasteQueue::setEscMonitor(bool on)
{
    if (escapeHandle_ && services_.escapeKey)
        services_.escapeKey->unregisterHotKey(*escapeHandle_);
    escapeHandle_.reset();
    if (!on || !services_.escapeKey)
        return;
    // Only Escape is ever taken: no other key reaches this application.
    QPointer<PasteQueue> self(this);
    escapeHandle_ = services_.escapeKey->registerHotKey(kEscapeKeyCode, 0, [self] {
        if (self)
            self->stopRequested_ = true;
    });
}

void PasteQueue::shutDown()
{
    engine_->abandon();
    disarm();
}

} // namespace quorva
