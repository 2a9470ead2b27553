#include "pins/PinCoordinator.h"

#include "pins/PageAddress.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace quorva {

namespace {

std::string selectionPrompt(const PinTargetApp& target)
{
    if (!target.browser)
        return "Select an element in " + target.name + " to pin a guide";
    if (target.browser->isSupported)
        return "Select an element on the page to pin a guide";
    return "Select an element (" + target.name + " support is experimental)";
}

} // namespace

PinCoordinator::PinCoordinator(PinFlowEnvironment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment))
{
    if (!env_.clock)
        env_.clock = [] { return std::chrono::steady_clock::now(); };
    if (!env_.now)
        env_.now = [] { return quorva::now(); };
    lastMovement_ = env_.clock();
    if (env_.makeOverlay)
        overlay_ = env_.makeOverlay();
    if (env_.useTimers) {
        pollTimer_ = new QTimer(this);
        pollTimer_->setInterval(kPollInterval);
        connect(pollTimer_, &QTimer::timeout, this, &PinCoordinator::pollPointer);
        deadlineTimer_ = new QTimer(this);
        deadlineTimer_->setSingleShot(true);
    }
}

PinCoordinator::~PinCoordinator()
{
    // Whatever happens, the pointer and keyboard are given back.
    if (tap_)
        tap_->stop();
    if (picker_)
        picker_->close();
    if (overlay_ && overlayShown_)
        overlay_->hide();
}

void PinCoordinator::setPhase(Phase phase)
{
    if (phase_ == phase)
        return;
    phase_ = phase;
    emit phaseChanged();
}

void PinCoordinator::refuse(const char* title, const std::string& message)
{
    if (env_.alert)
        env_.alert(title, message);
}

void PinCoordinator::start(const std::optional<std::string>& lastAppBundleID)
{
    if (phase_ != Phase::idle)
        return;
    if (env_.isTrusted && !env_.isTrusted()) {
        refuse("Allow Accessibility to pin guides",
               "Quorva reads which button, link or field you pick through the desktop's accessibility service. "
               "Turn on assistive technologies in your desktop's settings, then choose Pin a Guide again.");
        return;
    }
    std::optional<RunningApp> target = env_.frontmostApp ? env_.frontmostApp() : std::nullopt;
    // This application in front (one of its windows was clicked): its
    // process tells, whatever name the desktop gives it.
    if (target && (target->bundleID == env_.ownBundleID || target->processID == env_.ownProcessID)) {
        target.reset();
        if (lastAppBundleID && env_.runningApp)
            target = env_.runningApp(*lastAppBundleID);
    }
    if (!target) {
        refuse(kOpenTheAppFirstTitle, kOpenTheAppFirstMessage);
        return;
    }
    std::shared_ptr<PinInspector> inspector = env_.makeInspector ? env_.makeInspector(*target) : nullptr;
    if (!inspector) {
        refuse(kOpenTheAppFirstTitle, kOpenTheAppFirstMessage);
        return;
    }
    ++generation_;
    const std::uint64_t run = generation_;
    retiredTap_.reset();
    retiredObserver_.reset();
    retiredPicker_.reset();
    retiredModel_.reset();
    target_ = target;
    inspector_ = inspector;
    if (env_.activate)
        env_.activate(*target);

    tap_ = env_.makeTap ? env_.makeTap() : nullptr;
    if (tap_) {
        tap_->onSelect = [this, run](QPoint point) {
            if (run == generation_)
                pick(point);
        };
        tap_->onCancel = [this, run] {
            if (run == generation_)
                cancel();
        };
    }
    if (!tap_ || !tap_->start()) {
        reset();
        refuse("Couldn't start pinning",
               "Quorva couldn't watch for the click: another program holds the pointer or the keyboard. "
               "Close its menu or dialog, then choose Pin a Guide again.");
        return;
    }
    setPhase(Phase::selecting);
    if (env_.observeActivations) {
        QPointer<PinCoordinator> self(this);
        activationObserver_ = env_.observeActivations([self, run](std::optional<std::int64_t> processID) {
            if (self && run == self->generation_)
                self->appActivated(processID);
        });
    }
    overlayModel_ = {selectionPrompt(inspector->target()), std::nullopt, std::nullopt, false};
    if (overlay_) {
        overlay_->show(overlayModel_);
        overlayShown_ = true;
    }
    lastMovement_ = env_.clock();
    if (pollTimer_)
        pollTimer_->start();
}

void PinCoordinator::pollPointer()
{
    if (phase_ != Phase::selecting || !inspector_)
        return;
    const auto position = env_.pointer ? env_.pointer() : std::nullopt;
    if (!position)
        return;
    const QPoint delta = *position - lastPointer_;
    if (std::hypot(delta.x(), delta.y()) > 1.0) {
        lastPointer_ = *position;
        lastMovement_ = env_.clock();
        if (!hoverInFlight_ && env_.inspect) {
            hoverInFlight_ = true;
            const std::uint64_t run = generation_;
            std::shared_ptr<PinInspector> inspector = inspector_;
            QPointer<PinCoordinator> self(this);
            const QPoint point = *position;
            auto toMain = env_.toMain;
            env_.inspect([inspector, point, run, self, toMain] {
                std::optional<HoverTarget> hover;
                try {
                    hover = inspector->hoverTarget(point);
                } catch (const std::exception&) {
                }
                toMain([self, run, hover] {
                    if (self)
                        self->showHover(run, hover);
                });
            });
        }
    } else if (env_.clock() - lastMovement_ > kStillLimit) {
        cancel();
    }
}

void PinCoordinator::showHover(std::uint64_t run, std::optional<HoverTarget> hover)
{
    if (run == generation_)
        hoverInFlight_ = false;
    if (run != generation_ || phase_ != Phase::selecting)
        return;
    overlayModel_.highlight = hover ? std::optional<QRect>(hover->frame) : std::nullopt;
    overlayModel_.label = hover ? std::optional<std::string>(hover->summary) : std::nullopt;
    if (overlay_)
        overlay_->update(overlayModel_);
}

void PinCoordinator::pick(QPoint point)
{
    if (phase_ != Phase::selecting || !inspector_)
        return;
    setPhase(Phase::reading);
    // The tap stays up while reading, for Esc only: the pick click is taken,
    // and Esc (or the deadline) must still end a read that hangs.
    if (tap_)
        tap_->onSelect = nullptr;
    if (pollTimer_)
        pollTimer_->stop();
    retireObserver();
    overlayModel_.isReading = true;
    overlayModel_.message = "Reading the element…";
    if (overlay_)
        overlay_->update(overlayModel_);
    const std::uint64_t run = generation_;
    if (deadlineTimer_) {
        deadlineTimer_->disconnect();
        connect(deadlineTimer_, &QTimer::timeout, this, [this, run] { readingTimedOut(run); });
        deadlineTimer_->start(kReadingDeadline);
    }
    std::shared_ptr<PinInspector> inspector = inspector_;
    QPointer<PinCoordinator> self(this);
    auto toMain = env_.toMain;
    env_.inspect([inspector, point, run, self, toMain] {
        std::optional<CapturedElement> captured;
        std::string error;
        try {
            captured = inspector->capture(point);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        toMain([self, run, captured = std::move(captured), error] {
            if (self)
                self->finishReading(run, captured, error);
        });
    });
}

void PinCoordinator::readingTimedOut(std::uint64_t run)
{
    if (run != generation_ || phase_ != Phase::reading)
        return;
    reset();
    refuse("Couldn't pin to that element", "The application didn't describe the element in time. Try again, or "
                                           "pick another element.");
}

void PinCoordinator::finishReading(std::uint64_t run, std::optional<CapturedElement> captured, std::string error)
{
    // An answer for a run that was cancelled, timed out or replaced changes nothing.
    if (run != generation_ || phase_ != Phase::reading)
        return;
    if (deadlineTimer_)
        deadlineTimer_->stop();
    if (overlay_ && overlayShown_) {
        overlay_->hide();
        overlayShown_ = false;
    }
    if (!captured) {
        reset();
        refuse("Couldn't pin to that element", error);
        return;
    }
    stopTracking(false);
    showPicker(std::move(*captured));
}

void PinCoordinator::showPicker(CapturedElement captured)
{
    setPhase(Phase::searching);
    const QRect frame = captured.screenFrame;
    model_ = std::make_unique<GuideSearchModel>(std::move(captured));
    model_->onCancel = [this] { cancel(); };
    model_->onPick = [this](const GuideSearchEntry& entry) { pinGuide(entry); };
    picker_ = env_.makePicker ? env_.makePicker() : nullptr;
    if (picker_)
        picker_->show(*model_, frame);
    const auto sessions = env_.sessions ? env_.sessions() : std::vector<SessionSummary>{};
    const std::uint64_t run = generation_;
    QPointer<PinCoordinator> self(this);
    auto toMain = env_.toMain;
    auto job = [sessions, run, self, toMain] {
        auto entries = loadGuideSearchEntries(sessions);
        toMain([self, run, entries = std::move(entries)]() mutable {
            if (!self || run != self->generation_ || !self->model_)
                return;
            self->model_->setEntries(std::move(entries));
            self->model_->setLoading(false);
        });
    };
    if (env_.background)
        env_.background(std::move(job));
    else
        job();
}

void PinCoordinator::pinGuide(const GuideSearchEntry& entry)
{
    if (!model_ || (phase_ != Phase::searching && phase_ != Phase::saving))
        return;
    PinStore* store = env_.store ? env_.store() : nullptr;
    if (!store)
        return;
    setPhase(Phase::saving);
    model_->setSaving(true);
    model_->setErrorMessage(std::nullopt);

    const CapturedElement& captured = model_->captured();
    PinPage page = captured.page;
    if (!captured.app) {
        const std::string& address = page.normalizedURL;
        switch (model_->scope()) {
        case URLMatchScope::page: page.match = {URLMatchScope::page, address}; break;
        case URLMatchScope::similarPages: page.match = {URLMatchScope::similarPages, similarPagesPattern(address)}; break;
        case URLMatchScope::site: page.match = {URLMatchScope::site, siteOfNormalizedURL(address)}; break;
        }
    }
    GuidePin pin;
    pin.id = Uuid::random();
    pin.schemaVersion = GuidePin::kCurrentSchemaVersion;
    pin.guide = {entry.id, entry.title};
    pin.page = page;
    pin.app = captured.app;
    pin.element = captured.element;
    pin.placement = captured.placement;
    pin.strength = captured.strength;
    pin.createdAt = wholeSeconds(env_.now());
    pin.updatedAt = pin.createdAt;
    pin.revision = 1;
    const std::string summary = captured.summary;
    const std::uint64_t run = generation_;

    try {
        const auto result = store->add(pin);
        if (run != generation_)
            return; // a newer run started meanwhile: leave it alone
        // The target is asked forward before the picker goes: hidden first,
        // the focused picker would hand the focus to whatever window the
        // window manager picks, which may come after this request.
        if (target_ && env_.activate)
            env_.activate(*target_);
        if (picker_)
            picker_->close();
        reset();
        if (env_.toast) {
            if (result.kind == PinStore::AddResult::Kind::added)
                env_.toast("Pinned “" + entry.title + "” to " + summary, "pin.fill");
            else
                env_.toast("Already pinned — updated “" + entry.title + "”", "checkmark.circle");
        }
    } catch (const std::exception& error) {
        if (run != generation_ || !model_)
            return;
        model_->setSaving(false);
        model_->setErrorMessage(std::string(error.what()));
        if (phase_ == Phase::saving)
            setPhase(Phase::searching);
    }
}

void PinCoordinator::cancel()
{
    if (phase_ == Phase::idle)
        return;
    // The target forward first, as after a save.
    if (phase_ == Phase::searching && target_ && env_.activate)
        env_.activate(*target_);
    if (picker_)
        picker_->close();
    reset();
}

void PinCoordinator::appActivated(std::optional<std::int64_t> processID)
{
    if (!processID || phase_ != Phase::selecting)
        return;
    if ((target_ && *processID == target_->processID) || *processID == env_.ownProcessID)
        return;
    cancel();
}

void PinCoordinator::stopTracking(bool keepOverlay)
{
    if (tap_) {
        tap_->stop();
        tap_->onSelect = nullptr;
        tap_->onCancel = nullptr;
        retiredTap_ = std::move(tap_); // may be the caller: released at the next start
    }
    if (pollTimer_)
        pollTimer_->stop();
    retireObserver();
    if (!keepOverlay && overlay_ && overlayShown_) {
        overlay_->hide();
        overlayShown_ = false;
    }
}

void PinCoordinator::retireObserver()
{
    if (!activationObserver_)
        return;
    // The observer may be what called (another application came forward):
    // it goes once its report has returned; late reports find the run
    // past selecting and change nothing.
    retiredObserver_ = std::move(activationObserver_);
    QMetaObject::invokeMethod(this, [this] { retiredObserver_.reset(); }, Qt::QueuedConnection);
}

void PinCoordinator::reset()
{
    stopTracking(false);
    if (deadlineTimer_)
        deadlineTimer_->stop();
    // A new generation: whatever of this run is still under way finds
    // itself outdated when it answers.
    ++generation_;
    // The model or the picker may be what called: they go at the next start.
    retiredPicker_ = std::move(picker_);
    retiredModel_ = std::move(model_);
    inspector_.reset();
    target_.reset();
    hoverInFlight_ = false;
    setPhase(Phase::idle);
}

} // namespace quorva
