#pragma once

// A PulseAudio null sink of the test's own: its monitor source hears whatever
// is played into it. The sound server must already run.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorva::test {

inline std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        if (::pclose(pipe) != 0)
            return {};
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

inline bool pulseServerRuns()
{
    return std::system("pactl info >/dev/null 2>&1") == 0;
}

class NullSink {
public:
    explicit NullSink(const std::string& tag)
        : name_("quorva_test_" + tag + "_" + std::to_string(::getpid())),
          module_(runCommand("pactl load-module module-null-sink sink_name=" + name_ + " rate=48000 channels=2"))
    {
    }
    ~NullSink()
    {
        if (!module_.empty())
            std::system(("pactl unload-module " + module_ + " >/dev/null 2>&1").c_str());
    }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    bool loaded() const { return !module_.empty(); }
    const std::string& name() const { return name_; }
    std::string monitor() const { return name_ + ".monitor"; }

    // Plays a sound file into the sink and waits until it has been played.
    bool play(const std::filesystem::path& file) const
    {
        return std::system(("paplay --device=" + name_ + " '" + file.string() + "'").c_str()) == 0;
    }

private:
    std::string name_;
    std::string module_;
};

// A WAV file of a 440 Hz tone at half volume.
inline bool writeTone(const std::filesystem::path& file, double seconds, int rate = 48000, int channels = 2)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out)
        return false;
    const auto frames = static_cast<sf_count_t>(rate * seconds);
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i) * channels + c] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * double(i) / rate));
    const bool ok = sf_writef_float(out, samples.data(), frames) == frames;
    return sf_close(out) == 0 && ok;
}

} // namespace quorva::test
