#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

struct sf_private_tag;

namespace quorva {

class AudioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An audio file read or written with libsndfile. Narration files are Core
// Audio Format, linear PCM, 16-bit signed little-endian, interleaved.
class CafAudioFile {
public:
    struct Format {
        int sampleRate = 0;
        int channels = 0;
        int sndfileFormat = 0; // container | sample encoding | byte order

        friend bool operator==(const Format&, const Format&) = default;
    };

    // The narration format at a rate and channel count.
    static Format pcm16(int sampleRate, int channels);

    // Creates (or replaces) a file for writing. Throws AudioFileError.
    static CafAudioFile create(const std::filesystem::path& file, const Format& format);
    // Opens a file for reading. Throws AudioFileError.
    static CafAudioFile open(const std::filesystem::path& file);

    CafAudioFile(CafAudioFile&& other) noexcept;
    CafAudioFile& operator=(CafAudioFile&& other) noexcept;
    ~CafAudioFile();

    const Format& format() const { return format_; }
    std::int64_t frameCount() const { return frames_; }
    double durationSeconds() const { return format_.sampleRate > 0 ? double(frames_) / format_.sampleRate : 0; }

    // Interleaved samples; converted to the file's encoding (clipped). Throws
    // on a short write. The header on disk is kept up to date every half
    // second of audio, so a file never closed (the process was killed) reads
    // with all but at most its last half second.
    void writeFloat(const float* samples, std::int64_t frames);
    void writeShort(const std::int16_t* samples, std::int64_t frames);
    // Reads up to `frames` frames; returns how many were read (0 at the end). Throws on a read error.
    std::int64_t readShort(std::int16_t* samples, std::int64_t frames);
    void rewind();

    // Finishes the file on disk (header and length). Throws when that fails.
    void close();

private:
    void wrote(std::int64_t frames);

    CafAudioFile(sf_private_tag* handle, Format format, std::int64_t frames, std::filesystem::path path);

    sf_private_tag* handle_ = nullptr;
    Format format_;
    std::int64_t frames_ = 0;
    std::int64_t framesInHeader_ = 0; // the length the header on disk names
    std::filesystem::path path_;
};

} // namespace quorva
