#include "capture/AudioRecorder.h"

#include "model/Logger.h"

#include <cmath>

namespace quorva {

namespace {
const Logger& audioRecorderLog()
{
    static const Logger logger("AudioRecorder");
    return logger;
}
} // namespace

AudioRecorder::AudioRecorder(std::unique_ptr<AudioSource> source, const UptimeClock& clock)
    : source_(std::move(source)), clock_(clock)
{
}

AudioRecorder::~AudioRecorder()
{
    stop();
}

void AudioRecorder::start(const std::filesystem::path& file)
{
    const AudioFormat input = source_ ? source_->inputFormat() : AudioFormat{};
    if (!input.isUsable())
        throw RecorderError::noInput();
    auto created = CafAudioFile::create(
        file, CafAudioFile::pcm16(static_cast<int>(std::lround(input.sampleRate)), input.channels));
    {
        std::lock_guard lock(mutex_);
        file_ = std::move(created);
    }
    // On failure the file stays until stop(), which finishes it.
    source_->start([this](const AudioBuffer& buffer) { handle(buffer); });
}

void AudioRecorder::handle(const AudioBuffer& buffer)
{
    std::lock_guard lock(mutex_);
    if (!firstBufferHostSeconds_)
        firstBufferHostSeconds_ = buffer.hostTime ? *buffer.hostTime : clock_.now();
    if (!file_ || buffer.frames == 0)
        return;
    try {
        file_->writeFloat(buffer.samples, static_cast<std::int64_t>(buffer.frames));
    } catch (const AudioFileError& error) {
        audioRecorderLog().error("{}", error.what()); // the next buffer is written as usual
    }
}

void AudioRecorder::stop()
{
    if (source_)
        source_->stop();
    std::optional<CafAudioFile> finished;
    {
        std::lock_guard lock(mutex_);
        finished = std::move(file_);
        file_.reset();
    }
    if (finished) {
        try {
            finished->close();
        } catch (const AudioFileError& error) {
            audioRecorderLog().error("{}", error.what());
        }
    }
}

std::optional<double> AudioRecorder::firstBufferHostSeconds() const
{
    std::lock_guard lock(mutex_);
    return firstBufferHostSeconds_;
}

} // namespace quorva
