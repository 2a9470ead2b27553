#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quorva {

// The microphone input's own format.
struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;

    bool isUsable() const { return sampleRate > 0 && channels > 0; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One captured buffer: interleaved 32-bit float samples in the input's format.
struct AudioBuffer {
    const float* samples = nullptr;
    std::size_t frames = 0;
    int channels = 0;
    // CLOCK_MONOTONIC seconds at which the buffer's first frame was captured,
    // when the sound server could tell.
    std::optional<double> hostTime;
};

// A failure of the sound server or the input; the description is the user's sentence.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The microphone, as one take sees it.
class AudioSource {
public:
    using BufferHandler = std::function<void(const AudioBuffer&)>;

    virtual ~AudioSource() = default;

    // The input's format now; not usable when there is no input (or no
    // sound server). Never throws.
    virtual AudioFormat inputFormat() = 0;

    // Starts delivering buffers of about 4096 frames on the source's own
    // thread. Throws AudioError.
    virtual void start(BufferHandler onBuffer) = 0;

    // Stops; when it returns no handler runs and none will. Never throws.
    virtual void stop() = 0;
};

} // namespace quorva
