#pragma once

// Helpers of the export tests: recording folders with coloured frames, a
// narration file, and readers for what the exports wrote.

#include "document/DocumentFixture.h"
#include "generation/RecordingData.h"

#include <QProcess>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>
#include <fstream>

namespace quorva::test {

// Completes a recording folder for loadRecordingData: tiny fingerprints
// (2 × 2 per frame) and the manifest and guide saved.
inline void completeRecording(RecordingFolder& folder)
{
    folder.manifest.fingerprintWidth = 2;
    folder.manifest.fingerprintHeight = 2;
    std::ofstream(folder.dir / "fingerprints.bin", std::ios::binary)
        << std::string(4 * folder.manifest.frames.size(), '\x10');
    folder.save();
}

// Points TMPDIR at a fresh folder for its lifetime, so that a test can count
// the work folders the exports leave there; the earlier value comes back after.
class OwnTemporaryFolder {
public:
    // Both the temporary folder and the cache folder (where export work
    // folders are made) point into a folder of the test's own.
    OwnTemporaryFolder()
    {
        for (const char* name : {"TMPDIR", "XDG_CACHE_HOME"}) {
            if (const char* previous = std::getenv(name))
                previous_.emplace_back(name, previous);
            else
                previous_.emplace_back(name, std::nullopt);
            ::setenv(name, folder_.path().c_str(), 1);
        }
    }
    ~OwnTemporaryFolder()
    {
        for (const auto& [name, value] : previous_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }

    // The folders in it, or among the work folders below it, whose names begin with `prefix`.
    std::size_t count(std::string_view prefix) const
    {
        std::size_t n = 0;
        for (const auto& folder : {folder_.path(), folder_.path() / "Quorva" / "work"}) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                n += entry.path().filename().string().rfind(prefix, 0) == 0;
        }
        return n;
    }

private:
    TempDir folder_;
    std::vector<std::pair<const char*, std::optional<std::string>>> previous_;
};

// A mono 16-bit 44.1 kHz WAV file with a 440 Hz tone.
inline void writeToneWav(const std::filesystem::path& file, double seconds)
{
    const int rate = 44100;
    const std::uint32_t samples = std::uint32_t(seconds * rate);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(std::uint16_t(std::int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
}

// Runs ffprobe on a file and answers its JSON (streams and format).
inline nlohmann::json probe(const std::filesystem::path& file, const QStringList& extra = {})
{
    QProcess process;
    QStringList args{"-v", "error", "-print_format", "json", "-show_streams", "-show_format"};
    args += extra;
    args << QString::fromStdString(file.string());
    process.start("ffprobe", args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return nlohmann::json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
}

// Decodes one frame (0-based) of a video into a picture with ffmpeg.
inline QImage decodeFrame(const std::filesystem::path& file, int index, const std::filesystem::path& scratch)
{
    const auto png = scratch / ("frame-" + std::to_string(index) + ".png");
    QProcess process;
    process.start("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(file.string()), "-vf",
                             QString("select=eq(n\\,%1)").arg(index), "-vframes", "1",
                             QString::fromStdString(png.string())});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QImage(QString::fromStdString(png.string()));
}

inline double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace quorva::test
