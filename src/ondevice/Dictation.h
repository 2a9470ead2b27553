#pragma once

#include "ondevice/Microphone.h"
#include "ondevice/SpeechEngine.h"
#include "model/Uuid.h"

#include <QObject>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

class DictationError : public std::runtime_error {
public:
    enum class Kind { microphoneOff };
    static DictationError microphoneOff()
    {
        return DictationError(Kind::microphoneOff, "Quorva can't use the microphone. Check that a microphone is "
                                                   "connected and turned on in the desktop's sound settings.");
    }
    Kind kind() const { return kind_; }
    friend bool operator==(const DictationError& a, const DictationError& b) { return a.kind_ == b.kind_; }

private:
    DictationError(Kind kind, const char* text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

// Speaking a step's description instead of typing it: the first press starts
// recording the microphone for a step, the second finishes, transcribes on
// the machine and hands back the text. Lives on the main thread.
class Dictation : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { listening, transcribing, idle };
        Kind kind = Kind::idle;
        Uuid step;

        static Phase listening(Uuid step) { return {Kind::listening, step}; }
        static Phase transcribing(Uuid step) { return {Kind::transcribing, step}; }
        static Phase idle() { return {}; }
        friend bool operator==(const Phase& a, const Phase& b)
        {
            return a.kind == b.kind && (a.kind == Kind::idle || a.step == b.step);
        }
    };

    struct Services {
        std::function<std::unique_ptr<MicrophoneRecorder>()> makeRecorder;
        std::shared_ptr<MicrophoneAccess> access;
        // Runs off the main thread.
        std::function<std::string(const std::filesystem::path&, const SpeechModelLocation&)> transcribe;
        std::filesystem::path temporaryDirectory;
    };
    // Called on the main thread with the text, or with the failure.
    using Completion = std::function<void(std::string text, std::exception_ptr error)>;

    explicit Dictation(QObject* parent = nullptr); // the microphone and the shared speech engine
    Dictation(Services services, QObject* parent = nullptr);
    ~Dictation() override;

    const Phase& phase() const { return phase_; }

    // Starts listening for `step` unless a dictation runs or is starting.
    // Throws DictationError::microphoneOff or the recorder's error; the phase
    // then stays idle and no file is left.
    void start(const Uuid& step);
    // Stops recording and transcribes; `done` gets the text (empty when not
    // listening, at once) or the engine's error. The file is deleted either way.
    void finish(const SpeechModelLocation& location, Completion done);
    // Stops everything at once and returns to idle. Never fails.
    void cancel();

signals:
    void phaseChanged();

private:
    void setPhase(Phase phase);

    Services services_;
    Phase phase_;
    std::unique_ptr<MicrophoneRecorder> recorder_;
    std::optional<std::filesystem::path> fileURL_;
    bool starting_ = false;
    std::uint64_t session_ = 0; // grows with each start, so an old finish never touches a newer dictation
};

} // namespace quorva
