#pragma once

// Narration-like sound for the tests: voiced bursts (a low voice's
// harmonics, loud and soft by syllable, four syllables a second) and
// silences, over a faint background noise, at 16 kHz mono.

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace quorva::test {

struct Stretch {
    bool speech = false;
    double seconds = 0;
    double levelDb = -20; // of the speech's loud syllables
};

inline Stretch speech(double seconds, double levelDb = -20) { return {true, seconds, levelDb}; }
inline Stretch silence(double seconds) { return {false, seconds, 0}; }

constexpr int kNarrationRate = 16000;

inline std::vector<float> narration(const std::vector<Stretch>& stretches, double noiseDb = -65)
{
    std::mt19937 engine(7);
    std::normal_distribution<float> noise(0.0f, float(std::pow(10.0, noiseDb / 20)));
    std::vector<float> out;
    double t = 0;
    for (const Stretch& s : stretches) {
        const auto count = std::size_t(s.seconds * kNarrationRate);
        const double amplitude = std::pow(10.0, s.levelDb / 20) * std::sqrt(2.0);
        for (std::size_t i = 0; i < count; ++i, t += 1.0 / kNarrationRate) {
            float sample = noise(engine);
            if (s.speech) {
                const double syllable = 0.3 + 0.7 * std::abs(std::sin(M_PI * 4 * t));
                double voice = 0;
                for (int h = 1; h <= 6; ++h)
                    voice += std::sin(2 * M_PI * 140 * h * t) / h;
                sample += float(amplitude * syllable * voice / 2.45);
            }
            out.push_back(sample);
        }
    }
    return out;
}

inline std::size_t atSecond(double seconds) { return std::size_t(seconds * kNarrationRate); }

inline void writeNarration(const std::filesystem::path& file, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = kNarrationRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    sf_writef_float(sound, samples.data(), sf_count_t(samples.size()));
    sf_close(sound);
}

} // namespace quorva::test
