#include "ondevice/Microphone.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quorva {

namespace {

class DesktopMicrophoneAccess final : public MicrophoneAccess {
public:
    Status status() override { return Status::authorized; }
    bool requestAccess() override { return true; }
};

constexpr int kRate = 48000;
constexpr int kChannels = 1;
constexpr int kFramesPerBuffer = 4096;

} // namespace

std::shared_ptr<MicrophoneAccess> MicrophoneAccess::system()
{
    static auto access = std::make_shared<DesktopMicrophoneAccess>();
    return access;
}

struct PulseAudioRecorder::Impl {
    pa_simple* stream = nullptr;
    SNDFILE* file = nullptr;
    std::thread reader;
    std::atomic<bool> stopping = false;

    void run()
    {
        std::vector<std::int16_t> buffer(kFramesPerBuffer * kChannels);
        while (!stopping.load()) {
            int error = 0;
            if (pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(std::int16_t), &error) < 0)
                break;
            // A failed write loses that buffer only; recording goes on.
            sf_writef_short(file, buffer.data(), kFramesPerBuffer);
        }
    }
};

PulseAudioRecorder::PulseAudioRecorder() : impl_(std::make_unique<Impl>()) {}

PulseAudioRecorder::~PulseAudioRecorder()
{
    stop();
}

void PulseAudioRecorder::start(const std::filesystem::path& path)
{
    stop();
    pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Quorva", PA_STREAM_RECORD, nullptr, "Dictation", &spec, nullptr,
                                      nullptr, &error);
    if (!stream)
        throw MicrophoneError::noInput();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    if (path.extension() != ".caf")
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        pa_simple_free(stream);
        throw MicrophoneError("The audio file couldn\u2019t be created.");
    }
    impl_->stream = stream;
    impl_->file = file;
    impl_->stopping = false;
    impl_->reader = std::thread([impl = impl_.get()] { impl->run(); });
}

void PulseAudioRecorder::stop() noexcept
{
    impl_->stopping = true;
    if (impl_->reader.joinable())
        impl_->reader.join();
    if (impl_->stream) {
        pa_simple_free(impl_->stream);
        impl_->stream = nullptr;
    }
    if (impl_->file) {
        sf_close(impl_->file);
        impl_->file = nullptr;
    }
}

} // namespace quorva
