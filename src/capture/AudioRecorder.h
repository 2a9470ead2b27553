#pragma once

#include "platform/AudioSource.h"
#include "platform/CafAudioFile.h"
#include "platform/UptimeClock.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace quorva {

// Records the microphone into a Core Audio Format file (16-bit signed
// little-endian interleaved PCM at the input's rate and channel count) and
// notes when its first buffer was captured, on the recording clock. One take:
// started once, stopped once.
class AudioRecorder {
public:
    class RecorderError : public std::runtime_error {
    public:
        enum class Kind { noInput };
        static RecorderError noInput() { return RecorderError(); }
        Kind kind() const { return Kind::noInput; }

    private:
        RecorderError() : std::runtime_error("No microphone input is available.") {}
    };

    explicit AudioRecorder(std::unique_ptr<AudioSource> source, const UptimeClock& clock = UptimeClock::system());
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Creates the file and starts the microphone. Throws RecorderError when
    // there is no usable input (before any file is made), AudioFileError when
    // the file cannot be created, AudioError when the microphone cannot start.
    void start(const std::filesystem::path& file);

    // Stops the microphone and finishes the file. Never throws.
    void stop();

    // Host uptime of the first captured buffer; none until one arrived.
    std::optional<double> firstBufferHostSeconds() const;

private:
    void handle(const AudioBuffer& buffer);

    std::unique_ptr<AudioSource> source_;
    const UptimeClock& clock_;
    mutable std::mutex mutex_;
    std::optional<CafAudioFile> file_;
    std::optional<double> firstBufferHostSeconds_;
};

} // namespace quorva
