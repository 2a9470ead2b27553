// Speed of the two on-device engines: tokens a second of generation and the
// real-time factor of transcription, through Quorva's engines and through
// llama.cpp's and whisper.cpp's own timing counters in the same build; and
// the prompt time of polishing a 30-step guide with the shared prefix taken
// from the model's cache beside the same calls reading every prompt whole.
//
// Runs on tiny generated models always, and on real models when these are set:
//   QUORVA_BENCH_LANGUAGE_MODEL  a folder holding one .gguf file
//   QUORVA_BENCH_SPEECH_MODEL    a folder holding ggml-model.bin
//   QUORVA_BENCH_AUDIO           a speech recording (else a generated tone)
//   QUORVA_BENCH_THREADS         threads per engine (else up to 4)
#include "ondevice/TinyModels.h"

#include "ondevice/LanguageEngine.h"
#include "ondevice/LlamaRuntime.h"
#include "ondevice/SpeechEngine.h"
#include "ondevice/WhisperRuntime.h"

#include <llama.h>
#include <whisper.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;
using namespace quorva;

namespace {

// QUORVA_BENCH_THREADS, else up to 4 cores.
int threads()
{
    if (const char* text = std::getenv("QUORVA_BENCH_THREADS"))
        return std::max(1, std::atoi(text));
    return int(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
}

void benchLanguage(const char* label, const fs::path& folder, int tokens)
{
    auto engine = LanguageEngine::create(std::make_shared<LlamaRuntime>(threads()));
    const std::string prompt = "Rewrite this step title for a how-to guide: click the save button in the toolbar.";
    engine->load(folder);
    const GenerationStats stats =
        engine->generate(folder, "You write short, clear step titles.", {}, prompt, tokens, [](const std::string&) { return true; });
    std::printf("%-6s language  quorva engine : %5lld prompt tokens %8.1f tok/s | %4lld generated %8.1f tok/s\n", label,
                (long long)stats.promptTokens, stats.promptSeconds > 0 ? double(stats.promptTokens) / stats.promptSeconds : 0,
                (long long)stats.outputTokens,
                stats.generateSeconds > 0 ? double(stats.outputTokens) / stats.generateSeconds : 0);

    // llama.cpp's own counters: the same prompt, decoded and extended greedily.
    const auto file = LlamaRuntime::modelFile(folder);
    llama_model_params mp = llama_model_default_params();
    mp.n_gpu_layers = 0;
    llama_model* model = llama_model_load_from_file(file->c_str(), mp);
    const llama_vocab* vocab = llama_model_get_vocab(model);
    std::vector<llama_token> ids(prompt.size() + 8);
    const int n = llama_tokenize(vocab, prompt.c_str(), int(prompt.size()), ids.data(), int(ids.size()), true, false);
    ids.resize(std::size_t(std::max(n, 0)));
    llama_context_params cp = llama_context_default_params();
    cp.n_ctx = uint32_t(ids.size() + std::size_t(tokens) + 8);
    cp.n_batch = cp.n_ctx;
    cp.n_threads = cp.n_threads_batch = threads();
    cp.no_perf = false;
    llama_context* ctx = llama_init_from_model(model, cp);
    llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(sampler, llama_sampler_init_greedy());
    llama_decode(ctx, llama_batch_get_one(ids.data(), int(ids.size())));
    for (int i = 0; i < tokens; ++i) {
        llama_token token = llama_sampler_sample(sampler, ctx, -1);
        llama_decode(ctx, llama_batch_get_one(&token, 1)); // end-of-text is decoded too: a fixed count
    }
    const llama_perf_context_data perf = llama_perf_context(ctx);
    std::printf("%-6s language  llama.cpp     : %5d prompt tokens %8.1f tok/s | %4d generated %8.1f tok/s\n", label,
                perf.n_p_eval, perf.t_p_eval_ms > 0 ? 1000.0 * perf.n_p_eval / perf.t_p_eval_ms : 0, perf.n_eval,
                perf.t_eval_ms > 0 ? 1000.0 * perf.n_eval / perf.t_eval_ms : 0);
    llama_sampler_free(sampler);
    llama_free(ctx);
    llama_model_free(model);
}

// The prompt time of polishing a 30-step guide: three chunks of ten steps,
// a retry of each, and the title with its retry, all sharing the polisher's
// instructions and examples. Read with the prefix taken from the model's
// cache, and with every prompt read from its first token.
void benchPrefixReuse(const char* label, const fs::path& folder)
{
    std::string instructions = "You rewrite the steps of a how-to guide recorded on screen. ";
    for (int i = 0; i < 24; ++i)
        instructions += "Keep every fact of the step: the action, the target, the typed text, the keys. ";
    std::vector<LanguageEngine::Example> examples;
    for (int e = 0; e < 3; ++e) {
        std::string user, reply;
        for (int s = 1; s <= 4; ++s) {
            user += "{\"n\":" + std::to_string(s) + ",\"action\":\"click\",\"target\":\"Save\"} ";
            reply += "{\"n\":" + std::to_string(s) + ",\"title\":\"Click Save\"} ";
        }
        examples.emplace_back(user, reply);
    }
    auto chunk = [](int first, bool retry) {
        std::string prompt = retry ? "Again, only these: " : "Steps: ";
        for (int s = first; s < first + 10; ++s)
            prompt += "{\"n\":" + std::to_string(s) + ",\"action\":\"type\",\"text\":\"menu " + std::to_string(s) + "\"} ";
        return prompt;
    };
    for (const bool reuse : {false, true}) {
        LlamaRuntime runtime(threads(), 8192, reuse);
        const auto model = runtime.load(folder);
        double promptSeconds = 0;
        std::int64_t promptTokens = 0, reused = 0;
        auto call = [&](const std::string& system, const std::vector<LanguageEngine::Example>& pairs,
                        const std::string& prompt, int maxTokens) {
            runtime.stream(*model, system, chatMessages(pairs, prompt), kGenerationParameters, maxTokens,
                           [](const std::string&) { return true; },
                           [&](const CompletionInfo& info) {
                               promptSeconds += info.promptSeconds;
                               promptTokens += info.promptTokens;
                               reused += info.reusedPromptTokens;
                           });
        };
        for (int first = 1; first <= 30; first += 10) {
            call(instructions, examples, chunk(first, false), 60 + 45 * 10);
            call(instructions, examples, chunk(first, true), 60 + 45 * 2);
        }
        call("Write a short title for the guide.", {}, "Steps: open, type, save", 40);
        call("Write a short title for the guide.", {}, "Steps: open, type, save. Shorter.", 40);
        std::printf("%-6s prompt of a 30-step polish, prefix %-8s: %6lld tokens, %6lld from the cache, %8.1f ms\n",
                    label, reuse ? "reused" : "re-read", (long long)promptTokens, (long long)reused,
                    promptSeconds * 1000);
    }
}

void benchSpeech(const char* label, const fs::path& folder, const fs::path& audio)
{
    const std::vector<float> samples = readAudio16kMono(audio);
    const double audioSeconds = double(samples.size()) / 16000.0;
    auto engine = SpeechEngine::create(std::make_shared<WhisperRuntime>(threads()));
    const SpeechModelLocation location{folder, folder};
    engine->load(folder, folder);
    const auto start = std::chrono::steady_clock::now();
    engine->transcribeRecording(audio, location, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-6s speech    quorva engine : %6.2f s of audio in %6.2f s, real-time factor %.3f\n", label,
                audioSeconds, seconds, seconds / audioSeconds);

    // whisper.cpp's own counters for one plain pass over the same samples.
    whisper_context_params cp = whisper_context_default_params();
    cp.use_gpu = false;
    whisper_context* ctx = whisper_init_from_file_with_params((folder / WhisperRuntime::modelFileName).c_str(), cp);
    whisper_full_params wp = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    wp.n_threads = threads();
    wp.print_progress = false;
    wp.language = "auto";
    wp.suppress_nst = false;
    wp.suppress_blank = false;
    whisper_reset_timings(ctx);
    whisper_full(ctx, wp, samples.data(), int(samples.size()));
    const whisper_timings* t = whisper_get_timings(ctx);
    const double own = (t->sample_ms + t->encode_ms + t->decode_ms + t->batchd_ms + t->prompt_ms) / 1000.0;
    std::printf("%-6s speech    whisper.cpp   : encode %.0f ms, decode %.0f ms, batch %.0f ms, prompt %.0f ms, "
                "real-time factor %.3f\n",
                label, double(t->encode_ms), double(t->decode_ms), double(t->batchd_ms), double(t->prompt_ms),
                own / audioSeconds);
    whisper_free(ctx);
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const fs::path scratch = fs::temp_directory_path() / ("quorva-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    test::writeTinyLlamaModel(scratch / "language" / "tiny.gguf");
    test::writeTinyLlamaModel(scratch / "language-long" / "tiny.gguf", 8192);
    test::writeTinyWhisperModel(scratch / "speech" / WhisperRuntime::modelFileName);
    const fs::path tone = scratch / "tone.wav";
    test::writeTone(tone, 48000, 1, 2.0);

    benchLanguage("tiny", scratch / "language", 64);
    benchPrefixReuse("tiny", scratch / "language-long");
    benchSpeech("tiny", scratch / "speech", tone);
    if (const char* real = std::getenv("QUORVA_BENCH_LANGUAGE_MODEL")) {
        benchLanguage("real", real, 64);
        benchPrefixReuse("real", real);
    }
    if (const char* real = std::getenv("QUORVA_BENCH_SPEECH_MODEL")) {
        const char* audio = std::getenv("QUORVA_BENCH_AUDIO");
        benchSpeech("real", real, audio ? fs::path(audio) : tone);
    }
    fs::remove_all(scratch);
    return 0;
}
