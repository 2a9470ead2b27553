#include "platform/CafAudioFile.h"
#include "model/PrivateFiles.h"

#include <unistd.h>
#include <cstring>
#include <cerrno>
#include <sndfile.h>

#include <algorithm>
#include <utility>

namespace quorva {

CafAudioFile::Format CafAudioFile::pcm16(int sampleRate, int channels)
{
    return {sampleRate, channels, SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE};
}

CafAudioFile::CafAudioFile(SNDFILE* handle, Format format, std::int64_t frames, std::filesystem::path path)
    : handle_(handle), format_(format), frames_(frames), framesInHeader_(frames), path_(std::move(path))
{
}

CafAudioFile::CafAudioFile(CafAudioFile&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), format_(other.format_), frames_(other.frames_),
      framesInHeader_(other.framesInHeader_), path_(std::move(other.path_))
{
}

CafAudioFile& CafAudioFile::operator=(CafAudioFile&& other) noexcept
{
    if (this != &other) {
        if (handle_)
            sf_close(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        format_ = other.format_;
        frames_ = other.frames_;
        framesInHeader_ = other.framesInHeader_;
        path_ = std::move(other.path_);
    }
    return *this;
}

CafAudioFile::~CafAudioFile()
{
    if (handle_)
        sf_close(handle_);
}

CafAudioFile CafAudioFile::create(const std::filesystem::path& file, const Format& format)
{
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.sndfileFormat;
    if (format.sampleRate <= 0 || format.channels <= 0 || !sf_format_check(&info))
        throw AudioFileError("The audio file " + file.filename().string() + " cannot hold this audio format.");
    // Made first with the user's rights only (narration and dictation are
    // the user's voice); the library then writes over it and keeps its mode.
    const int fd = openPrivateFile(file);
    if (fd < 0)
        throw AudioFileError("The audio file " + file.filename().string() + " could not be created: "
                             + std::strerror(errno));
    ::close(fd);
    SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!handle)
        throw AudioFileError("The audio file " + file.filename().string() + " could not be created: "
                             + sf_strerror(nullptr));
    sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return CafAudioFile(handle, format, 0, file);
}

CafAudioFile CafAudioFile::open(const std::filesystem::path& file)
{
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
    if (!handle)
        throw AudioFileError("The audio file " + file.filename().string() + " could not be read: "
                             + sf_strerror(nullptr));
    return CafAudioFile(handle, Format{info.samplerate, info.channels, info.format}, info.frames, file);
}

void CafAudioFile::writeFloat(const float* samples, std::int64_t frames)
{
    if (!handle_ || sf_writef_float(handle_, samples, frames) != frames)
        throw AudioFileError("The audio file " + path_.filename().string() + " could not be written.");
    wrote(frames);
}

void CafAudioFile::writeShort(const std::int16_t* samples, std::int64_t frames)
{
    if (!handle_ || sf_writef_short(handle_, samples, frames) != frames)
        throw AudioFileError("The audio file " + path_.filename().string() + " could not be written.");
    wrote(frames);
}

void CafAudioFile::wrote(std::int64_t frames)
{
    frames_ += frames;
    // The header names the length only as of its last update: brought up to
    // date every half second of audio, a file cut off by a crash or a kill
    // still reads as all but its last moments.
    const std::int64_t interval = std::max<std::int64_t>(1, format_.sampleRate / 2);
    if (frames_ - framesInHeader_ >= interval) {
        sf_command(handle_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        framesInHeader_ = frames_;
    }
}

std::int64_t CafAudioFile::readShort(std::int16_t* samples, std::int64_t frames)
{
    if (!handle_)
        return 0;
    const sf_count_t n = sf_readf_short(handle_, samples, frames);
    if (n < 0 || (n == 0 && sf_error(handle_) != SF_ERR_NO_ERROR))
        throw AudioFileError("The audio file " + path_.filename().string() + " could not be read.");
    return n;
}

void CafAudioFile::rewind()
{
    if (handle_)
        sf_seek(handle_, 0, SEEK_SET);
}

void CafAudioFile::close()
{
    if (!handle_)
        return;
    SNDFILE* handle = std::exchange(handle_, nullptr);
    sf_write_sync(handle);
    if (sf_close(handle) != 0)
        throw AudioFileError("The audio file " + path_.filename().string() + " could not be finished.");
}

} // namespace quorva
