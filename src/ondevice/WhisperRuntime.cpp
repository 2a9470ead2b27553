#include "ondevice/WhisperRuntime.h"

#include "ondevice/EngineThreads.h"
#include "ondevice/VoiceActivity.h"
#include "ondevice/WhisperDecoding.h"

#include <sndfile.h>
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace quorva {

namespace {

constexpr int kSampleRate = 16000;
// A little over the second whisper.cpp needs before it decodes anything.
constexpr std::size_t kShortestDecoded = kSampleRate * 11 / 10;

void whisperQuietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR && text && std::getenv("QUORVA_LOG_DEBUG"))
        std::fputs(text, stderr);
}

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

struct WhisperContextDeleter {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

// The part of a transcription one decoding covers, [from, from + share) of
// the whole, told on as whisper.cpp tells its own percentage.
struct ProgressWithin {
    const TranscriptionProgress& progress;
    double from = 0;
    double share = 1;

    void tell(double done) const
    {
        if (progress)
            progress(from + share * std::clamp(done, 0.0, 1.0));
    }
    static void whisperSaid(whisper_context*, whisper_state*, int percent, void* self)
    {
        static_cast<const ProgressWithin*>(self)->tell(double(percent) / 100.0);
    }
};

class WhisperPipeline final : public SpeechPipeline {
public:
    WhisperPipeline(whisper_context* context, int threads, bool alignedTimestamps)
        : context_(context), threads_(threads), alignedTimestamps_(alignedTimestamps)
    {
    }

    std::vector<TranscriptionResult> transcribe(const std::filesystem::path& audio, const DecodingOptions& options,
                                                const TranscriptionProgress& progress) override
    {
        const std::vector<float> samples = readAudio16kMono(audio);
        std::lock_guard lock(mutex_); // one transcription at a time on this model
        const whisper_full_params params = whisperFullParams(options, threads_);
        std::vector<TranscriptionResult> results;
        const ProgressWithin whole{progress};
        if (samples.empty()) {
            whole.tell(1);
            return results;
        }
        if (options.chunkingStrategy != ChunkingStrategy::voiceActivityDetection) {
            results.push_back(decode(samples.data(), samples.size(), params, options, 0,
                                     float(samples.size()) / kSampleRate, whole));
            whole.tell(1);
            return results;
        }
        // Each piece of speech on its own, its times put back on the whole
        // narration's: the silences between the pieces are never decoded.
        // How far it is goes by the speech heard, the silences costing nothing.
        const std::vector<SpeechPiece> pieces = speechPieces(samples, kSampleRate);
        double speech = 0;
        for (const SpeechPiece& piece : pieces)
            speech += double(piece.end - piece.begin);
        double heard = 0;
        std::vector<float> padded;
        for (const SpeechPiece& piece : pieces) {
            const float* start = samples.data() + piece.begin;
            std::size_t count = piece.end - piece.begin;
            const ProgressWithin within{progress, heard / speech, double(count) / speech};
            heard += double(count);
            // whisper.cpp decodes nothing of less than a second: silence makes it up.
            if (count < kShortestDecoded) {
                padded.assign(start, start + count);
                padded.resize(kShortestDecoded, 0.0f);
                start = padded.data();
                count = padded.size();
            }
            TranscriptionResult result = decode(start, count, params, options, float(piece.begin) / kSampleRate,
                                                float(piece.end) / kSampleRate, within);
            within.tell(1);
            if (!result.segments.empty())
                results.push_back(std::move(result));
        }
        whole.tell(1);
        return results;
    }

private:
    // The segments of `count` samples, their times moved on by `shift`
    // seconds and kept within [shift, limit], the decoding's progress told
    // to `progress`.
    TranscriptionResult decode(const float* samples, std::size_t count, whisper_full_params params,
                               const DecodingOptions& options, float shift, float limit, const ProgressWithin& progress)
    {
        whisper_context* context = context_.get();
        if (progress.progress) {
            params.progress_callback = &ProgressWithin::whisperSaid;
            params.progress_callback_user_data = const_cast<ProgressWithin*>(&progress);
        }
        if (whisper_full(context, params, samples, int(count)) != 0)
            throw SpeechRuntimeError("The speech model couldn\u2019t transcribe the audio.");
        const auto placed = [shift, limit](float seconds) { return std::clamp(shift + seconds, shift, std::max(shift, limit)); };
        TranscriptionResult result;
        const whisper_token eot = whisper_token_eot(context);
        const int segments = whisper_full_n_segments(context);
        for (int s = 0; s < segments; ++s) {
            TranscriptionSegment segment;
            segment.start = float(whisper_full_get_segment_t0(context, s)) / 100.0f;
            segment.end = float(whisper_full_get_segment_t1(context, s)) / 100.0f;
            const char* text = whisper_full_get_segment_text(context, s);
            segment.text = text ? text : "";
            if (options.wordTimestamps) {
                const int tokenCount = whisper_full_n_tokens(context, s);
                std::vector<TimedToken> tokens;
                std::vector<whisper_token_data> data;
                for (int t = 0; t < tokenCount; ++t) {
                    data.push_back(whisper_full_get_token_data(context, s, t));
                    const char* piece = whisper_full_get_token_text(context, s, t);
                    tokens.push_back({piece ? piece : "", data.back().id >= eot, float(data.back().t0) / 100.0f,
                                      float(data.back().t1) / 100.0f});
                }
                if (alignedTimestamps_) {
                    // Aligned times mark where each token is spoken: a token
                    // lasts until the next one's time, the last until the
                    // segment's end.
                    std::optional<float> next;
                    for (int t = tokenCount - 1; t >= 0; --t) {
                        if (tokens[std::size_t(t)].special || data[std::size_t(t)].t_dtw < 0)
                            continue;
                        const float at = float(data[std::size_t(t)].t_dtw) / 100.0f;
                        tokens[std::size_t(t)].start = at;
                        tokens[std::size_t(t)].end = std::max(at, next.value_or(segment.end));
                        next = at;
                    }
                }
                segment.words = groupTokensIntoWords(tokens);
                for (WordTiming& word : *segment.words) {
                    word.start = placed(word.start);
                    word.end = std::max(word.start, placed(word.end));
                }
            }
            segment.start = placed(segment.start);
            segment.end = std::max(segment.start, placed(segment.end));
            result.text += segment.text;
            result.segments.push_back(std::move(segment));
        }
        return result;
    }

    std::unique_ptr<whisper_context, WhisperContextDeleter> context_;
    int threads_;
    bool alignedTimestamps_;
    std::mutex mutex_;
};

// whisper.cpp accepts a file that ends after its header as an empty model
// (for its own tests), so a truncated download would "load". Walk the file's
// records first: a header, the filters, the vocabulary, then at least one
// tensor, each complete, ending exactly at the end of the file.
bool isCompleteModelFile(const std::filesystem::path& path, WhisperModelShape& shape)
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
    // vocabulary, audio context, state, heads, layers, text context, state,
    // heads, layers, mel bands, weight type
    shape = {hparams[0], hparams[2], hparams[4], hparams[8], hparams[9]};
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

namespace {

// Turns mono samples at `rate` into 16 kHz as they arrive, keeping only the
// source samples still needed: averaging over the source samples that fall
// into each output sample when going down (a simple low-pass), linear
// interpolation when going up.
class StreamingResampler {
public:
    StreamingResampler(int rate, std::vector<float>& out) : ratio_(double(rate) / kSampleRate), out_(out) {}

    void push(const float* samples, std::size_t count)
    {
        buffer_.insert(buffer_.end(), samples, samples + count);
        resample(false);
    }
    void finish() { resample(true); }

private:
    void resample(bool last)
    {
        const std::size_t available = base_ + buffer_.size();
        if (ratio_ == 1.0) {
            out_.insert(out_.end(), buffer_.begin(), buffer_.end());
            base_ = available;
            buffer_.clear();
            return;
        }
        const auto outCount = std::size_t(std::floor(double(available) / ratio_));
        for (; next_ < outCount; ++next_) {
            const double position = double(next_) * ratio_;
            const auto k = std::size_t(position);
            if (ratio_ > 1.0) {
                const std::size_t end = std::min(available, std::size_t(std::ceil(position + ratio_)));
                if (!last && std::size_t(std::ceil(position + ratio_)) > available)
                    break;
                double sum = 0;
                for (std::size_t i = k; i < end; ++i)
                    sum += buffer_[i - base_];
                out_.push_back(end > k ? float(sum / double(end - k)) : 0.0f);
            } else {
                if (!last && k + 1 >= available)
                    break;
                const double fraction = position - double(k);
                const float here = buffer_[k - base_];
                const float following = k + 1 < available ? buffer_[k + 1 - base_] : here;
                out_.push_back(float(here * (1.0 - fraction) + following * fraction));
            }
        }
        // Drop the source samples no later output reads.
        const auto keepFrom = std::min(available, std::size_t(double(next_) * ratio_));
        if (keepFrom > base_) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(keepFrom - base_));
            base_ = keepFrom;
        }
    }

    double ratio_;
    std::vector<float>& out_;
    std::vector<float> buffer_;
    std::size_t base_ = 0; // source index of buffer_[0]
    std::size_t next_ = 0; // next output index
};

} // namespace

std::vector<float> readAudio16kMono(const std::filesystem::path& file, std::size_t blockFrames)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> sound(sf_open(file.c_str(), SFM_READ, &info));
    if (!sound || info.channels <= 0 || info.samplerate <= 0)
        throw SpeechRuntimeError("The audio file couldn\u2019t be read.");
    blockFrames = std::max<std::size_t>(blockFrames, 1);
    const auto channels = std::size_t(info.channels);
    std::vector<float> out;
    // Room for the whole result at once, up to two hours (a header's frame
    // count is not trusted further).
    const double expected = double(std::max<sf_count_t>(info.frames, 0)) * kSampleRate / info.samplerate;
    out.reserve(std::size_t(std::min(expected, 2.0 * 3600 * kSampleRate)) + 1);
    StreamingResampler resampler(info.samplerate, out);
    std::vector<float> interleaved(blockFrames * channels);
    std::vector<float> mono(blockFrames);
    for (;;) {
        const sf_count_t read = sf_readf_float(sound.get(), interleaved.data(), sf_count_t(blockFrames));
        if (read <= 0)
            break;
        for (std::size_t i = 0; i < std::size_t(read); ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += interleaved[i * channels + c];
            mono[i] = sum / float(channels);
        }
        resampler.push(mono.data(), std::size_t(read));
    }
    resampler.finish();
    return out;
}

WhisperRuntime::WhisperRuntime(int threads)
    : threads_(threads > 0 ? threads : engineThreadCount())
{
}

std::shared_ptr<SpeechPipeline> WhisperRuntime::createPipeline(const SpeechPipelineConfiguration& configuration)
{
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(whisperQuietLog, nullptr); });
    const std::filesystem::path file = configuration.modelFolder / modelFileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0)
        throw SpeechRuntimeError("The speech model folder holds no model file.");
    WhisperModelShape shape;
    if (!isCompleteModelFile(file, shape))
        throw SpeechRuntimeError("The speech model couldn\u2019t be loaded.");
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    // Word times aligned on the decoder's attention where the model size has
    // known alignment heads; the per-token probability times otherwise.
    const auto preset = alignmentHeadsPreset(shape);
    if (preset) {
        params.dtw_token_timestamps = true;
        params.dtw_aheads_preset = *preset;
        params.flash_attn = false; // whisper.cpp aligns only without it
    }
    whisper_context* context = whisper_init_from_file_with_params(file.c_str(), params);
    bool aligned = preset.has_value();
    if (!context && aligned) { // the model loads without alignment: probability times then
        params = whisper_context_default_params();
        params.use_gpu = false;
        context = whisper_init_from_file_with_params(file.c_str(), params);
        aligned = false;
    }
    if (!context)
        throw SpeechRuntimeError("The speech model couldn\u2019t be loaded.");
    return std::make_shared<WhisperPipeline>(context, threads_, aligned);
}

} // namespace quorva
