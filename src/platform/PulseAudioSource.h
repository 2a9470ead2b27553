#pragma once

#include "platform/AudioSource.h"

#include <optional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace quorva {

// The microphone through the PulseAudio (or PipeWire-Pulse) server: records
// the default source, or the named one, in its own rate and channel count.
class PulseAudioSource final : public AudioSource {
public:
    // `sourceName` none: the server's default source.
    explicit PulseAudioSource(std::optional<std::string> sourceName = std::nullopt);
    ~PulseAudioSource() override;
    PulseAudioSource(const PulseAudioSource&) = delete;
    PulseAudioSource& operator=(const PulseAudioSource&) = delete;

    AudioFormat inputFormat() override;
    void start(BufferHandler onBuffer) override;
    void stop() override;

private:
    bool connect(); // with the main loop locked
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);

    std::optional<std::string> sourceName_;
    std::string resolvedSource_;
    AudioFormat format_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    BufferHandler onBuffer_;
};

} // namespace quorva
