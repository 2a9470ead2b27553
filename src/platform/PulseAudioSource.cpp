#include "platform/PulseAudioSource.h"

#include "platform/UptimeClock.h"

#include <pulse/pulseaudio.h>

namespace quorva {

namespace {

// Waits (main loop locked) until an introspection operation has finished.
void await(pa_threaded_mainloop* loop, pa_operation* operation)
{
    if (!operation)
        return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(operation);
}

struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    std::string defaultSource;
    AudioFormat format;
    std::string name;
};

} // namespace

PulseAudioSource::PulseAudioSource(std::optional<std::string> sourceName) : sourceName_(std::move(sourceName)) {}

PulseAudioSource::~PulseAudioSource()
{
    stop();
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
}

bool PulseAudioSource::connect()
{
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
        return true;
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Quorva");
    if (!context_)
        return false;
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(loop_);
    }
}

AudioFormat PulseAudioSource::inputFormat()
{
    if (!loop_) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0)
            return {};
    }
    pa_threaded_mainloop_lock(loop_);
    SourceQuery query;
    query.loop = loop_;
    if (connect()) {
        if (!sourceName_) {
            await(loop_, pa_context_get_server_info(
                             context_,
                             [](pa_context*, const pa_server_info* info, void* data) {
                                 auto* q = static_cast<SourceQuery*>(data);
                                 if (info && info->default_source_name)
                                     q->defaultSource = info->default_source_name;
                                 pa_threaded_mainloop_signal(q->loop, 0);
                             },
                             &query));
        }
        const std::string name = sourceName_ ? *sourceName_ : query.defaultSource;
        if (!name.empty()) {
            await(loop_, pa_context_get_source_info_by_name(
                             context_, name.c_str(),
                             [](pa_context*, const pa_source_info* info, int, void* data) {
                                 auto* q = static_cast<SourceQuery*>(data);
                                 if (info) {
                                     q->format = {double(info->sample_spec.rate), int(info->sample_spec.channels)};
                                     q->name = info->name;
                                 }
                                 pa_threaded_mainloop_signal(q->loop, 0);
                             },
                             &query));
        }
    }
    pa_threaded_mainloop_unlock(loop_);
    format_ = query.format;
    resolvedSource_ = query.name;
    return format_;
}

void PulseAudioSource::onRead(pa_stream* stream, std::size_t, void* data)
{
    auto* self = static_cast<PulseAudioSource*>(data);
    const void* bytes = nullptr;
    std::size_t length = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
            return;
        if (bytes && self->onBuffer_ && self->format_.channels > 0) {
            AudioBuffer buffer;
            buffer.samples = static_cast<const float*>(bytes);
            buffer.channels = self->format_.channels;
            buffer.frames = length / (sizeof(float) * static_cast<std::size_t>(buffer.channels));
            pa_usec_t latency = 0;
            int negative = 0;
            if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
                // The latency is the age of the newest sample; the buffer's
                // first frame is older by the buffer's own length.
                const double age = (negative ? 0.0 : double(latency) / 1e6)
                                   + double(buffer.frames) / self->format_.sampleRate;
                buffer.hostTime = hostUptimeSeconds() - age;
            }
            self->onBuffer_(buffer);
        }
        pa_stream_drop(stream);
    }
}

void PulseAudioSource::start(BufferHandler onBuffer)
{
    if (!format_.isUsable() && !inputFormat().isUsable())
        throw AudioError("No microphone input is available.");
    pa_threaded_mainloop_lock(loop_);
    auto fail = [this](const std::string& why) {
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        onBuffer_ = nullptr;
        pa_threaded_mainloop_unlock(loop_);
        throw AudioError(why);
    };
    if (!connect())
        fail("The sound server is not reachable.");
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format_.sampleRate),
                        static_cast<std::uint8_t>(format_.channels)};
    stream_ = pa_stream_new(context_, "Narration", &spec, nullptr);
    if (!stream_)
        fail(std::string("The sound server refused the recording: ") + pa_strerror(pa_context_errno(context_)) + ".");
    onBuffer_ = std::move(onBuffer);
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    pa_stream_set_read_callback(stream_, &PulseAudioSource::onRead, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(4096 * sizeof(float) * format_.channels);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                                      | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_record(stream_, resolvedSource_.c_str(), &attributes, flags) < 0)
        fail(std::string("The sound server refused the recording: ") + pa_strerror(pa_context_errno(context_)) + ".");
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            fail(std::string("The sound server refused the recording: ") + pa_strerror(pa_context_errno(context_)) + ".");
        pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioSource::stop()
{
    if (!loop_)
        return;
    // Buffers are handed over with the main loop locked, so once this lock is
    // held no handler runs, and after the stream is gone none can start.
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    onBuffer_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
}

} // namespace quorva
