#include "ondevice/Dictation.h"

#include "model/AppPaths.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <thread>

namespace quorva {

namespace {

void dictationRemoveQuietly(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

Dictation::Dictation(QObject* parent)
    : Dictation(Services{[] { return std::make_unique<PulseAudioRecorder>(); }, MicrophoneAccess::system(),
                         [](const std::filesystem::path& file, const SpeechModelLocation& location) {
                             return SpeechEngine::shared().transcribe(file, location);
                         },
                         temporaryDirectory()},
                parent)
{
}

Dictation::Dictation(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

Dictation::~Dictation()
{
    // The microphone is always released.
    if (recorder_)
        recorder_->stop();
}

void Dictation::setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    phase_ = phase;
    emit phaseChanged();
}

void Dictation::start(const Uuid& step)
{
    if (phase_.kind != Phase::Kind::idle || starting_)
        return;
    starting_ = true;
    struct Starting {
        bool& flag;
        ~Starting() { flag = false; }
    } starting{starting_};

    switch (services_.access->status()) {
    case MicrophoneAccess::Status::authorized:
        break;
    case MicrophoneAccess::Status::notDetermined:
        services_.access->requestAccess();
        if (services_.access->status() != MicrophoneAccess::Status::authorized)
            throw DictationError::microphoneOff();
        break;
    case MicrophoneAccess::Status::denied:
    case MicrophoneAccess::Status::restricted:
        throw DictationError::microphoneOff();
    }

    const auto file = services_.temporaryDirectory / ("dictation-" + Uuid::random().toString() + ".caf");
    auto recorder = services_.makeRecorder();
    try {
        recorder->start(file);
    } catch (...) {
        recorder->stop();
        dictationRemoveQuietly(file);
        throw;
    }
    if (recorder_)
        recorder_->stop();
    recorder_ = std::move(recorder);
    fileURL_ = file;
    session_ += 1;
    setPhase(Phase::listening(step));
}

void Dictation::finish(const SpeechModelLocation& location, Completion done)
{
    if (phase_.kind != Phase::Kind::listening || !recorder_ || !fileURL_) {
        if (done)
            done(std::string(), nullptr);
        return;
    }
    const Uuid step = phase_.step;
    recorder_->stop();
    recorder_.reset();
    const std::filesystem::path file = *fileURL_;
    const std::uint64_t session = session_;
    setPhase(Phase::transcribing(step));

    QPointer<Dictation> self(this);
    auto transcribe = services_.transcribe;
    std::thread([self, transcribe, file, location, session, done = std::move(done)]() mutable {
        std::string text;
        std::exception_ptr error;
        try {
            text = transcribe(file, location);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, file, session, text = std::move(text), error, done = std::move(done)] {
                // Only this dictation's own state: a newer one is left alone.
                if (self && self->session_ == session) {
                    self->setPhase(Phase::idle());
                    if (self->fileURL_ == file)
                        self->fileURL_.reset();
                }
                dictationRemoveQuietly(file);
                if (done)
                    done(text, error);
            },
            Qt::QueuedConnection);
    }).detach();
}

void Dictation::cancel()
{
    if (recorder_) {
        recorder_->stop();
        recorder_.reset();
    }
    if (fileURL_) {
        dictationRemoveQuietly(*fileURL_);
        fileURL_.reset();
    }
    setPhase(Phase::idle());
}

} // namespace quorva
