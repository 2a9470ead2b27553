#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace quorva {

// Records the default microphone into an audio file (16-bit PCM; the
// container follows the extension, CAF for ".caf").
class MicrophoneRecorder {
public:
    virtual ~MicrophoneRecorder() = default;
    // Throws MicrophoneError::noInput when there is no input, or the file error.
    virtual void start(const std::filesystem::path& file) = 0;
    // Stops and finishes the file; safe to call twice. Never throws.
    virtual void stop() noexcept = 0;
};

class MicrophoneError : public std::runtime_error {
public:
    static MicrophoneError noInput() { return MicrophoneError("No microphone input is available."); }
    using std::runtime_error::runtime_error;
};

// Whether the application may use the microphone.
class MicrophoneAccess {
public:
    enum class Status { authorized, notDetermined, denied, restricted };
    virtual ~MicrophoneAccess() = default;
    virtual Status status() = 0;
    // Asks the user once; true when access was given.
    virtual bool requestAccess() = 0;

    // The desktop has no per-application microphone permission: always authorised.
    static std::shared_ptr<MicrophoneAccess> system();
};

// The default PulseAudio source, recorded at 48 kHz mono.
class PulseAudioRecorder final : public MicrophoneRecorder {
public:
    PulseAudioRecorder();
    ~PulseAudioRecorder() override;
    void start(const std::filesystem::path& file) override;
    void stop() noexcept override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorva
