#include "ondevice/WhisperRuntime.h"

#include <sndfile.h>
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace quorva {

namespace {

constexpr int kSampleRate = 16000;

void quietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR && text && std::getenv("QUORVA_LOG_DEBUG"))
        std::fputs(text, stderr);
}

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

struct ContextDeleter {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

class WhisperPipeline final : public SpeechPipeline {
public:
    WhisperPipeline(whisper_context* context, int threads) : context_(context), threads_(threads) {}

    std::vector<TranscriptionResult> transcribe(const std::filesystem::path& audio,
                                                const DecodingOptions& options) override
    {
        const std::vector<float> samples = readAudio16kMono(audio);
        std::lock_guard lock(mutex_); // one transcription at a time on this model
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = threads_;
        params.translate = options.translate;
        params.language = options.language ? options.language->c_str() : "auto";
        params.detect_language = false; // "auto" detects and then transcribes
        params.no_timestamps = options.withoutTimestamps;
        params.token_timestamps = options.wordTimestamps;
        params.temperature = options.temperature;
        params.temperature_inc = options.temperatureIncrementOnFallback;
        params.greedy.best_of = options.topK;
        params.n_max_text_ctx = options.sampleLength;
        params.suppress_blank = options.suppressBlank;
        params.entropy_thold = options.compressionRatioThreshold;
        params.logprob_thold = options.logProbThreshold;
        params.no_speech_thold = options.noSpeechThreshold;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.print_special = false;
        std::vector<TranscriptionResult> results;
        if (samples.empty())
            return results;
        if (whisper_full(context_.get(), params, samples.data(), int(samples.size())) != 0)
            throw SpeechRuntimeError("The speech model couldn\u2019t transcribe the audio.");

        TranscriptionResult result;
        const whisper_token eot = whisper_token_eot(context_.get());
        const int segments = whisper_full_n_segments(context_.get());
        for (int s = 0; s < segments; ++s) {
            TranscriptionSegment segment;
            segment.start = float(whisper_full_get_segment_t0(context_.get(), s)) / 100.0f;
            segment.end = float(whisper_full_get_segment_t1(context_.get(), s)) / 100.0f;
            const char* text = whisper_full_get_segment_text(context_.get(), s);
            segment.text = text ? text : "";
            if (options.wordTimestamps) {
                // Tokens that begin with a space start a new word; special
                // tokens (at or above end-of-text) are left out.
                std::vector<WordTiming> words;
                const int tokens = whisper_full_n_tokens(context_.get(), s);
                for (int t = 0; t < tokens; ++t) {
                    const whisper_token_data data = whisper_full_get_token_data(context_.get(), s, t);
                    if (data.id >= eot)
                        continue;
                    const char* piece = whisper_full_get_token_text(context_.get(), s, t);
                    if (!piece || !*piece)
                        continue;
                    const std::string pieceText(piece);
                    const float t0 = float(data.t0) / 100.0f, t1 = float(data.t1) / 100.0f;
                    if (words.empty() || pieceText.front() == ' ') {
                        words.push_back({pieceText, t0, t1});
                    } else {
                        words.back().word += pieceText;
                        words.back().end = t1;
                    }
                }
                segment.words = std::move(words);
            }
            result.text += segment.text;
            result.segments.push_back(std::move(segment));
        }
        results.push_back(std::move(result));
        return results;
    }

private:
    std::unique_ptr<whisper_context, ContextDeleter> context_;
    int threads_;
    std::mutex mutex_;
};

// whisper.cpp accepts a file that ends after its header as an empty model
// (for its own tests), so a truncated download would "load". Walk the file's
// records first: a header, the filters, the vocabulary, then at least one
// tensor, each complete, ending exactly at the end of the file.
bool isCompleteModelFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::int64_t size = std::int64_t(in.tellg());
    in.seekg(0);
    auto i32 = [&](std::int32_t& value) { return bool(in.read(reinterpret_cast<char*>(&value), 4)); };
    auto skip = [&](std::int64_t bytes) {
        if (bytes < 0 || std::int64_t(in.tellg()) + bytes > size)
            return false;
        in.seekg(bytes, std::ios::cur);
        return bool(in);
    };
    std::int32_t magic = 0;
    if (!i32(magic) || magic != 0x67676d6c)
        return false;
    std::int32_t hparams[11];
    for (auto& value : hparams)
        if (!i32(value) || value < 0)
            return false;
    std::int32_t nMel = 0, nFft = 0, nWords = 0;
    if (!i32(nMel) || !i32(nFft) || nMel < 0 || nFft < 0 || !skip(std::int64_t(nMel) * nFft * 4))
        return false;
    if (!i32(nWords) || nWords < 0)
        return false;
    for (std::int32_t i = 0; i < nWords; ++i) {
        std::int32_t length = 0;
        if (!i32(length) || !skip(length))
            return false;
    }
    int tensors = 0;
    while (std::int64_t(in.tellg()) < size) {
        std::int32_t dims = 0, nameLength = 0, type = 0;
        if (!i32(dims) || !i32(nameLength) || !i32(type) || dims < 1 || dims > 4 || nameLength <= 0 || type < 0
            || type >= GGML_TYPE_COUNT)
            return false;
        std::int64_t ne[4] = {1, 1, 1, 1};
        for (int d = 0; d < dims; ++d) {
            std::int32_t extent = 0;
            if (!i32(extent) || extent <= 0)
                return false;
            ne[d] = extent;
        }
        if (ggml_blck_size(ggml_type(type)) <= 0 || ne[0] % ggml_blck_size(ggml_type(type)) != 0)
            return false;
        const std::int64_t bytes = std::int64_t(ggml_row_size(ggml_type(type), ne[0])) * ne[1] * ne[2] * ne[3];
        if (!skip(nameLength) || !skip(bytes))
            return false;
        tensors += 1;
    }
    return tensors > 0 && std::int64_t(in.tellg()) == size;
}

} // namespace

std::vector<float> readAudio16kMono(const std::filesystem::path& file)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> sound(sf_open(file.c_str(), SFM_READ, &info));
    if (!sound || info.channels <= 0 || info.samplerate <= 0)
        throw SpeechRuntimeError("The audio file couldn\u2019t be read.");
    std::vector<float> interleaved(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t read = sf_readf_float(sound.get(), interleaved.data(), info.frames);
    std::vector<float> mono(std::size_t(std::max<sf_count_t>(read, 0)));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[i * std::size_t(info.channels) + std::size_t(c)];
        mono[i] = sum / float(info.channels);
    }
    if (info.samplerate == kSampleRate || mono.empty())
        return mono;
    // Average over the source samples that fall into each output sample when
    // going down (a simple low-pass), interpolate linearly when going up.
    const double ratio = double(info.samplerate) / kSampleRate;
    const std::size_t outCount = std::size_t(std::floor(double(mono.size()) / ratio));
    std::vector<float> out(outCount);
    for (std::size_t i = 0; i < outCount; ++i) {
        const double position = double(i) * ratio;
        if (ratio > 1.0) {
            const std::size_t begin = std::size_t(position);
            const std::size_t end = std::min(mono.size(), std::size_t(std::ceil(position + ratio)));
            double sum = 0;
            for (std::size_t k = begin; k < end; ++k)
                sum += mono[k];
            out[i] = end > begin ? float(sum / double(end - begin)) : 0.0f;
        } else {
            const std::size_t k = std::size_t(position);
            const double fraction = position - double(k);
            const float next = k + 1 < mono.size() ? mono[k + 1] : mono[k];
            out[i] = float(mono[k] * (1.0 - fraction) + next * fraction);
        }
    }
    return out;
}

WhisperRuntime::WhisperRuntime(int threads)
    : threads_(threads > 0 ? threads : int(std::max(1u, std::min(8u, std::thread::hardware_concurrency()))))
{
}

std::shared_ptr<SpeechPipeline> WhisperRuntime::createPipeline(const SpeechPipelineConfiguration& configuration)
{
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(quietLog, nullptr); });
    const std::filesystem::path file = configuration.modelFolder / modelFileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0)
        throw SpeechRuntimeError("The speech model folder holds no model file.");
    if (!isCompleteModelFile(file))
        throw SpeechRuntimeError("The speech model couldn\u2019t be loaded.");
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params(file.c_str(), params);
    if (!context)
        throw SpeechRuntimeError("The speech model couldn\u2019t be loaded.");
    return std::make_shared<WhisperPipeline>(context, threads_);
}

} // namespace quorva
