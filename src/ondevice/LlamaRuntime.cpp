#include "ondevice/LlamaRuntime.h"

#include <llama.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace quorva {

namespace fs = std::filesystem;

namespace {

void quietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR && text && std::getenv("QUORVA_LOG_DEBUG"))
        std::fputs(text, stderr);
}

void initialiseBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(quietLog, nullptr);
        llama_backend_init();
    });
}

class LlamaContainer final : public LanguageModelContainer {
public:
    explicit LlamaContainer(llama_model* model) : model(model) {}
    ~LlamaContainer() override { llama_model_free(model); }
    llama_model* model;
    std::string chatTemplate;
    std::mutex decodeMutex; // one session decodes at a time on this model
};

struct ContextDeleter {
    void operator()(llama_context* context) const { llama_free(context); }
};
struct SamplerDeleter {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string applyTemplate(const std::string& chatTemplate, const std::string& instructions,
                          const std::vector<ChatMessage>& messages)
{
    std::vector<llama_chat_message> chat;
    chat.push_back({"system", instructions.c_str()});
    for (const auto& message : messages)
        chat.push_back({message.role == ChatMessage::Role::user ? "user" : "assistant", message.text.c_str()});
    std::size_t total = instructions.size();
    for (const auto& m : messages)
        total += m.text.size();
    std::vector<char> buffer(2 * total + 1024);
    const char* tmpl = chatTemplate.empty() ? "chatml" : chatTemplate.c_str();
    int32_t length = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(),
                                               int32_t(buffer.size()));
    if (length < 0 && !chatTemplate.empty()) // a template llama.cpp doesn't know
        length = llama_chat_apply_template("chatml", chat.data(), chat.size(), true, buffer.data(),
                                           int32_t(buffer.size()));
    if (length < 0)
        throw LanguageRuntimeError("The language model has no usable chat template.");
    if (std::size_t(length) > buffer.size()) {
        buffer.resize(std::size_t(length));
        length = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(), int32_t(buffer.size()));
    }
    return std::string(buffer.data(), std::size_t(length));
}

} // namespace

LlamaRuntime::LlamaRuntime(int threads, int contextTokens)
    : threads_(threads > 0 ? threads : int(std::max(1u, std::min(8u, std::thread::hardware_concurrency())))),
      contextTokens_(contextTokens)
{
}

std::optional<fs::path> LlamaRuntime::modelFile(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".gguf" && it->is_regular_file(error))
            files.push_back(it->path());
    }
    if (files.empty())
        return std::nullopt;
    std::sort(files.begin(), files.end());
    return files.front();
}

std::shared_ptr<LanguageModelContainer> LlamaRuntime::load(const fs::path& folder)
{
    initialiseBackend();
    const auto file = modelFile(folder);
    if (!file)
        throw LanguageRuntimeError("The language model folder holds no model file.");
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = 0;
    llama_model* model = llama_model_load_from_file(file->c_str(), params);
    if (!model)
        throw LanguageRuntimeError("The language model couldn\u2019t be loaded.");
    auto container = std::make_shared<LlamaContainer>(model);
    if (const char* tmpl = llama_model_chat_template(model, nullptr))
        container->chatTemplate = tmpl;
    return container;
}

void LlamaRuntime::stream(LanguageModelContainer& base, const std::string& instructions,
                          const std::vector<ChatMessage>& messages, const GenerationParameters&, int maxTokens,
                          const std::function<bool(const std::string&)>& onText,
                          const std::function<void(const CompletionInfo&)>& onCompletion)
{
    auto& container = dynamic_cast<LlamaContainer&>(base);
    std::lock_guard decodeLock(container.decodeMutex);
    const llama_vocab* vocab = llama_model_get_vocab(container.model);
    const std::string prompt = applyTemplate(container.chatTemplate, instructions, messages);

    int32_t count = -llama_tokenize(vocab, prompt.c_str(), int32_t(prompt.size()), nullptr, 0, true, true);
    if (count <= 0)
        throw LanguageRuntimeError("The prompt couldn\u2019t be read by the language model.");
    std::vector<llama_token> tokens(static_cast<std::size_t>(count));
    if (llama_tokenize(vocab, prompt.c_str(), int32_t(prompt.size()), tokens.data(), count, true, true) < 0)
        throw LanguageRuntimeError("The prompt couldn\u2019t be read by the language model.");

    llama_context_params contextParams = llama_context_default_params();
    const int trained = llama_model_n_ctx_train(container.model);
    const int wanted = int(tokens.size()) + std::max(maxTokens, 0) + 8;
    contextParams.n_ctx = uint32_t(std::min(std::max(wanted, 64), trained > 0 ? std::min(trained, contextTokens_) : contextTokens_));
    contextParams.n_batch = contextParams.n_ctx;
    contextParams.n_threads = threads_;
    contextParams.n_threads_batch = threads_;
    contextParams.no_perf = true;
    if (int(tokens.size()) >= int(contextParams.n_ctx))
        throw LanguageRuntimeError("The prompt is too long for the language model.");
    std::unique_ptr<llama_context, ContextDeleter> context(llama_init_from_model(container.model, contextParams));
    if (!context)
        throw LanguageRuntimeError("The language model couldn\u2019t start a session.");

    // Greedy decoding: temperature 0 picks the most likely token every time.
    llama_sampler_chain_params chainParams = llama_sampler_chain_default_params();
    chainParams.no_perf = true;
    std::unique_ptr<llama_sampler, SamplerDeleter> sampler(llama_sampler_chain_init(chainParams));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());

    CompletionInfo info;
    info.promptTokens = std::int64_t(tokens.size());
    const auto promptStart = std::chrono::steady_clock::now();
    llama_batch batch = llama_batch_get_one(tokens.data(), int32_t(tokens.size()));
    if (llama_decode(context.get(), batch) != 0)
        throw LanguageRuntimeError("The language model failed while reading the prompt.");
    info.promptSeconds = since(promptStart);

    const auto generateStart = std::chrono::steady_clock::now();
    std::string pending; // bytes of a character split across tokens
    int position = int(tokens.size());
    for (int produced = 0; produced < maxTokens; ++produced) {
        llama_token token = llama_sampler_sample(sampler.get(), context.get(), -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        info.outputTokens += 1;
        char buffer[256];
        const int32_t n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
        if (n > 0)
            pending.append(buffer, std::size_t(n));
        // Hand over only whole UTF-8 characters.
        std::size_t cut = pending.size();
        for (std::size_t back = 1; back <= std::min<std::size_t>(4, pending.size()); ++back) {
            const unsigned char c = static_cast<unsigned char>(pending[pending.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue;
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back)
                cut = pending.size() - back;
            break;
        }
        if (cut > 0) {
            const std::string piece = pending.substr(0, cut);
            pending.erase(0, cut);
            if (!onText(piece))
                return; // the reader stopped: no completion record
        }
        if (position + 1 >= int(contextParams.n_ctx))
            break;
        batch = llama_batch_get_one(&token, 1);
        if (llama_decode(context.get(), batch) != 0)
            throw LanguageRuntimeError("The language model failed while writing its reply.");
        position += 1;
    }
    if (!pending.empty() && !onText(pending))
        return;
    info.generateSeconds = since(generateStart);
    onCompletion(info);
}

} // namespace quorva
