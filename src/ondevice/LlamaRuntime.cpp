#include "ondevice/LlamaRuntime.h"

#include "ondevice/EngineThreads.h"

#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>

namespace quorva {

namespace fs = std::filesystem;

namespace {

void llamaQuietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR && text && std::getenv("QUORVA_LOG_DEBUG"))
        std::fputs(text, stderr);
}

void initialiseBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(llamaQuietLog, nullptr);
        llama_backend_init();
    });
}

struct LlamaContextDeleter {
    void operator()(llama_context* context) const { llama_free(context); }
};
struct SamplerDeleter {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

// A token the tokenizer treats as special when it meets its text (control,
// user-defined and unknown tokens), with the whitespace it swallows.
struct Marker {
    llama_token id;
    std::string text;
    bool stripLeft;
    bool stripRight;
};

// The tokens of one prompt held in the context's cache under one sequence.
struct CachedPrompt {
    std::vector<llama_token> tokens;
    std::uint64_t lastUse = 0;
};

class LlamaContainer final : public LanguageModelContainer {
public:
    explicit LlamaContainer(llama_model* model) : model(model), vocab(llama_model_get_vocab(model)) {}
    ~LlamaContainer() override
    {
        if (batchReady)
            llama_batch_free(batch);
        context.reset();
        llama_model_free(model);
    }
    llama_model* model;
    const llama_vocab* vocab;
    std::string chatTemplate;
    std::vector<Marker> markers; // longest text first
    std::mutex decodeMutex; // one session decodes at a time on this model

    // The one decoding context of the model, with its cached prompts.
    std::unique_ptr<llama_context, LlamaContextDeleter> context;
    int contextTokens = 0;
    int batchTokens = 0;
    llama_batch batch{};
    bool batchReady = false;
    std::vector<CachedPrompt> cached;
    std::uint64_t uses = 0;
};

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---------------------------------------------------------------------------
// Prompt rendering and tokenisation.

// The rendered prompt stands each message's text in by a placeholder that no
// template changes and no marker contains; the real texts are put back as
// plain text when tokenising.
std::string messagePlaceholder(std::size_t index)
{
    return "\x01\x02" + std::to_string(index) + "\x03";
}

std::string applyTemplate(const std::string& chatTemplate, const std::vector<llama_chat_message>& chat)
{
    if (chatTemplate.empty())
        throw MissingChatTemplateError();
    std::size_t total = 0;
    for (const auto& message : chat)
        total += std::strlen(message.content) + std::strlen(message.role);
    std::vector<char> buffer(2 * total + 1024);
    int32_t length = llama_chat_apply_template(chatTemplate.c_str(), chat.data(), chat.size(), true, buffer.data(),
                                               int32_t(buffer.size()));
    if (length >= 0 && std::size_t(length) > buffer.size()) {
        buffer.resize(std::size_t(length));
        length = llama_chat_apply_template(chatTemplate.c_str(), chat.data(), chat.size(), true, buffer.data(),
                                           int32_t(buffer.size()));
    }
    if (length < 0 || std::size_t(length) > buffer.size())
        throw MissingChatTemplateError(); // a template llama.cpp can't apply
    return std::string(buffer.data(), std::size_t(length));
}

std::vector<Marker> specialMarkers(const llama_vocab* vocab)
{
    std::vector<Marker> markers;
    const int count = llama_vocab_n_tokens(vocab);
    for (llama_token id = 0; id < count; ++id) {
        const auto attr = llama_vocab_get_attr(vocab, id);
        if (!(attr & (LLAMA_TOKEN_ATTR_CONTROL | LLAMA_TOKEN_ATTR_USER_DEFINED | LLAMA_TOKEN_ATTR_UNKNOWN)))
            continue;
        const char* text = llama_vocab_get_text(vocab, id);
        if (!text || !*text)
            continue;
        markers.push_back({id, text, bool(attr & LLAMA_TOKEN_ATTR_LSTRIP), bool(attr & LLAMA_TOKEN_ATTR_RSTRIP)});
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.text.size() > b.text.size(); });
    return markers;
}

void tokenizePlain(const llama_vocab* vocab, const std::string& text, std::vector<llama_token>& out)
{
    if (text.empty())
        return;
    const int32_t needed = -llama_tokenize(vocab, text.data(), int32_t(text.size()), nullptr, 0, false, false);
    if (needed <= 0)
        throw LanguageRuntimeError("The prompt couldn\u2019t be read by the language model.");
    const std::size_t start = out.size();
    out.resize(start + std::size_t(needed));
    if (llama_tokenize(vocab, text.data(), int32_t(text.size()), out.data() + start, needed, false, false) < 0)
        throw LanguageRuntimeError("The prompt couldn\u2019t be read by the language model.");
}

bool llamaIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Plain text that llama.cpp would still turn into one of the template's
// markers (a user-defined token is matched even without special parsing):
// each such marker text is broken after its first byte, so it stays plain.
void tokenizeWithoutMarkers(const llama_vocab* vocab, const std::vector<const Marker*>& used, const std::string& text,
                            std::vector<llama_token>& out)
{
    const std::size_t start = out.size();
    tokenizePlain(vocab, text, out);
    const bool found = std::any_of(out.begin() + std::ptrdiff_t(start), out.end(), [&](llama_token id) {
        return std::any_of(used.begin(), used.end(), [&](const Marker* m) { return m->id == id; });
    });
    if (!found)
        return;
    out.resize(start);
    std::size_t pieceStart = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Marker* hit = nullptr;
        for (const Marker* marker : used)
            if (marker->text.size() > 1 && text.compare(pos, marker->text.size(), marker->text) == 0) {
                hit = marker;
                break;
            }
        if (!hit) {
            ++pos;
            continue;
        }
        tokenizePlain(vocab, text.substr(pieceStart, pos + 1 - pieceStart), out);
        pieceStart = pos + 1;
        pos += hit->text.size();
    }
    tokenizePlain(vocab, text.substr(pieceStart), out);
}

// The longest marker whose text starts at `pos`.
const Marker* markerAt(const std::vector<Marker>& markers, std::string_view text, std::size_t pos)
{
    for (const auto& marker : markers)
        if (text.compare(pos, marker.text.size(), marker.text) == 0)
            return &marker;
    return nullptr;
}

// The prompt's tokens: markers are looked for only in the template's own
// text; message texts join the plain-text runs around them.
std::vector<llama_token> tokenizePrompt(const LlamaContainer& container, const std::string& instructions,
                                        const std::vector<ChatMessage>& messages)
{
    std::vector<const std::string*> texts{&instructions};
    for (const auto& message : messages)
        texts.push_back(&message.text);
    std::vector<std::string> placeholders;
    std::vector<llama_chat_message> chat;
    for (std::size_t i = 0; i < texts.size(); ++i)
        placeholders.push_back(messagePlaceholder(i));
    chat.push_back({"system", placeholders[0].c_str()});
    for (std::size_t i = 0; i < messages.size(); ++i)
        chat.push_back({messages[i].role == ChatMessage::Role::user ? "user" : "assistant",
                        placeholders[i + 1].c_str()});
    const std::string rendered = applyTemplate(container.chatTemplate, chat);

    // The rendering cut into the template's own text and the messages.
    struct Part {
        std::string_view text;
        bool message;
    };
    std::vector<Part> parts;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t at = rendered.find(placeholders[i], pos);
        if (at == std::string::npos)
            continue; // the template leaves this message out
        parts.push_back({std::string_view(rendered).substr(pos, at - pos), false});
        parts.push_back({*texts[i], true});
        pos = at + placeholders[i].size();
    }
    parts.push_back({std::string_view(rendered).substr(pos), false});

    // The markers the template uses.
    std::vector<const Marker*> used;
    for (const Part& part : parts) {
        if (part.message)
            continue;
        for (std::size_t at = 0; at < part.text.size();) {
            const Marker* found = markerAt(container.markers, part.text, at);
            if (!found) {
                ++at;
                continue;
            }
            // Whitespace tokens can't end a turn: message text keeps them.
            const bool blank = std::all_of(found->text.begin(), found->text.end(), llamaIsSpace);
            if (!blank && std::find(used.begin(), used.end(), found) == used.end())
                used.push_back(found);
            at += found->text.size();
        }
    }

    std::vector<llama_token> tokens;
    if (llama_vocab_get_add_bos(container.vocab) && llama_vocab_bos(container.vocab) != LLAMA_TOKEN_NULL)
        tokens.push_back(llama_vocab_bos(container.vocab));
    std::string plain; // the plain-text run being gathered
    bool stripNext = false;
    auto appendPlain = [&](std::string_view text) {
        if (stripNext) {
            while (!text.empty() && llamaIsSpace(text.front()))
                text.remove_prefix(1);
            stripNext = !text.empty() ? false : stripNext;
        }
        plain.append(text);
    };
    for (const Part& part : parts) {
        if (part.message) {
            appendPlain(part.text);
            continue;
        }
        std::size_t at = 0, runStart = 0;
        while (at < part.text.size()) {
            const Marker* found = markerAt(container.markers, part.text, at);
            if (!found) {
                ++at;
                continue;
            }
            appendPlain(part.text.substr(runStart, at - runStart));
            if (found->stripLeft)
                while (!plain.empty() && llamaIsSpace(plain.back()))
                    plain.pop_back();
            tokenizeWithoutMarkers(container.vocab, used, plain, tokens);
            plain.clear();
            tokens.push_back(found->id);
            stripNext = found->stripRight;
            at += found->text.size();
            runStart = at;
        }
        appendPlain(part.text.substr(runStart));
    }
    tokenizeWithoutMarkers(container.vocab, used, plain, tokens);
    if (tokens.empty())
        throw LanguageRuntimeError("The prompt couldn\u2019t be read by the language model.");
    return tokens;
}

// ---------------------------------------------------------------------------
// The model's context.

void prepareContext(LlamaContainer& container, int threads, int contextTokens)
{
    if (container.context)
        return;
    const int trained = llama_model_n_ctx_train(container.model);
    llama_context_params params = llama_context_default_params();
    params.n_ctx = uint32_t(std::max(64, trained > 0 ? std::min(trained, contextTokens) : contextTokens));
    params.n_batch = std::min<uint32_t>(params.n_ctx, 2048);
    params.n_seq_max = uint32_t(LlamaRuntime::cachedPrompts);
    params.kv_unified = true; // every cached prompt may use the whole context
    params.n_threads = threads;
    params.n_threads_batch = threads;
    params.no_perf = true;
    container.context.reset(llama_init_from_model(container.model, params));
    if (!container.context)
        throw LanguageRuntimeError("The language model couldn\u2019t start a session.");
    container.contextTokens = int(llama_n_ctx(container.context.get()));
    container.batchTokens = int(params.n_batch);
    container.batch = llama_batch_init(container.batchTokens, 0, 1);
    container.batchReady = true;
    container.cached.assign(std::size_t(LlamaRuntime::cachedPrompts), {});
}

void forget(LlamaContainer& container, std::size_t slot)
{
    llama_memory_seq_rm(llama_get_memory(container.context.get()), llama_seq_id(slot), -1, -1);
    container.cached[slot].tokens.clear();
}

// Decodes `count` tokens from `tokens` at positions from `position` in the
// slot's sequence, asking for the logits of the last one. A full cache first
// drops the other cached prompts, least recently used first.
bool decode(LlamaContainer& container, std::size_t slot, const llama_token* tokens, int count, int position)
{
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, container.batchTokens);
        llama_batch& batch = container.batch;
        batch.n_tokens = n;
        for (int i = 0; i < n; ++i) {
            batch.token[i] = tokens[done + i];
            batch.pos[i] = position + done + i;
            batch.n_seq_id[i] = 1;
            batch.seq_id[i][0] = llama_seq_id(slot);
            batch.logits[i] = done + i == count - 1;
        }
        int32_t result = llama_decode(container.context.get(), batch);
        while (result == 1) { // no room in the cache
            std::size_t victim = container.cached.size();
            for (std::size_t s = 0; s < container.cached.size(); ++s) {
                if (s == slot || container.cached[s].tokens.empty())
                    continue;
                if (victim == container.cached.size() || container.cached[s].lastUse < container.cached[victim].lastUse)
                    victim = s;
            }
            if (victim == container.cached.size())
                return false;
            forget(container, victim);
            result = llama_decode(container.context.get(), batch);
        }
        if (result != 0)
            return false;
        auto& cached = container.cached[slot].tokens;
        cached.insert(cached.end(), tokens + done, tokens + done + n);
        done += n;
    }
    return true;
}

std::size_t commonPrefix(const std::vector<llama_token>& a, const std::vector<llama_token>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

LlamaRuntime::LlamaRuntime(int threads, int contextTokens, bool reusePrefix)
    : threads_(threads > 0 ? threads : engineThreadCount()),
      contextTokens_(contextTokens), reusePrefix_(reusePrefix)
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
    container->markers = specialMarkers(container->vocab);

    // Warm up: one short decode pages the weights in and sets up the compute
    // buffers, so the first real prompt doesn't pay for it.
    prepareContext(*container, threads_, contextTokens_);
    std::vector<llama_token> warm;
    if (llama_vocab_bos(container->vocab) != LLAMA_TOKEN_NULL)
        warm.push_back(llama_vocab_bos(container->vocab));
    tokenizePlain(container->vocab, "Hello", warm);
    if (!decode(*container, 0, warm.data(), int(warm.size()), 0))
        throw LanguageRuntimeError("The language model couldn\u2019t start a session.");
    forget(*container, 0);
    return container;
}

std::vector<std::string> LlamaRuntime::promptPieces(LanguageModelContainer& base, const std::string& instructions,
                                                    const std::vector<ChatMessage>& messages)
{
    auto& container = dynamic_cast<LlamaContainer&>(base);
    std::vector<std::string> pieces;
    for (const llama_token token : tokenizePrompt(container, instructions, messages)) {
        const char* text = llama_vocab_get_text(container.vocab, token);
        pieces.emplace_back(text ? text : "");
    }
    return pieces;
}

void LlamaRuntime::stream(LanguageModelContainer& base, const std::string& instructions,
                          const std::vector<ChatMessage>& messages, const GenerationParameters&, int maxTokens,
                          const std::function<bool(const std::string&)>& onText,
                          const std::function<void(const CompletionInfo&)>& onCompletion)
{
    auto& container = dynamic_cast<LlamaContainer&>(base);
    std::lock_guard decodeLock(container.decodeMutex);
    const llama_vocab* vocab = container.vocab;
    const std::vector<llama_token> tokens = tokenizePrompt(container, instructions, messages);
    prepareContext(container, threads_, contextTokens_);
    if (int(tokens.size()) >= container.contextTokens)
        throw LanguageRuntimeError("The prompt is too long for the language model.");

    // The cached prompt that starts most like this one; else the one used
    // least recently.
    std::size_t slot = 0, reuse = 0;
    for (std::size_t s = 0; s < container.cached.size(); ++s) {
        const auto& cached = container.cached[s];
        const std::size_t common = reusePrefix_ ? commonPrefix(cached.tokens, tokens) : 0;
        const auto& best = container.cached[slot];
        if (common > reuse || (common == reuse && cached.lastUse < best.lastUse)) {
            slot = s;
            reuse = common;
        }
    }
    // A prompt that shares little with every cached one (another kind of
    // call) takes the least recently used place instead of cutting a long
    // cached prefix short.
    if (reuse * 4 < tokens.size()) {
        for (std::size_t s = 0; s < container.cached.size(); ++s)
            if (container.cached[s].lastUse < container.cached[slot].lastUse)
                slot = s;
        reuse = reusePrefix_ ? commonPrefix(container.cached[slot].tokens, tokens) : 0;
    }
    container.cached[slot].lastUse = ++container.uses;
    // The last prompt token is always read again: its logits start the reply.
    reuse = std::min(reuse, tokens.size() - 1);
    llama_memory_t memory = llama_get_memory(container.context.get());
    if (!llama_memory_seq_rm(memory, llama_seq_id(slot), llama_pos(reuse), -1)) {
        reuse = 0; // a model whose cache can't be cut part-way
        forget(container, slot);
    }
    container.cached[slot].tokens.resize(reuse);
    // Room for the reply: drop other cached prompts when the context is short.
    std::size_t used = 0;
    for (const auto& cached : container.cached)
        used += cached.tokens.size();
    while (used + (tokens.size() - reuse) + std::size_t(std::max(maxTokens, 0)) > std::size_t(container.contextTokens)) {
        std::size_t victim = container.cached.size();
        for (std::size_t s = 0; s < container.cached.size(); ++s)
            if (s != slot && !container.cached[s].tokens.empty() &&
                (victim == container.cached.size() || container.cached[s].lastUse < container.cached[victim].lastUse))
                victim = s;
        if (victim == container.cached.size())
            break;
        used -= container.cached[victim].tokens.size();
        forget(container, victim);
    }

    // Greedy decoding: temperature 0 picks the most likely token every time.
    llama_sampler_chain_params chainParams = llama_sampler_chain_default_params();
    chainParams.no_perf = true;
    std::unique_ptr<llama_sampler, SamplerDeleter> sampler(llama_sampler_chain_init(chainParams));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());

    CompletionInfo info;
    info.promptTokens = std::int64_t(tokens.size());
    info.reusedPromptTokens = std::int64_t(reuse);
    const auto promptStart = std::chrono::steady_clock::now();
    if (!decode(container, slot, tokens.data() + reuse, int(tokens.size() - reuse), int(reuse))) {
        forget(container, slot);
        throw LanguageRuntimeError("The language model failed while reading the prompt.");
    }
    info.promptSeconds = since(promptStart);

    const auto generateStart = std::chrono::steady_clock::now();
    std::string pending; // bytes of a character split across tokens
    int position = int(tokens.size());
    for (int produced = 0; produced < maxTokens; ++produced) {
        llama_token token = llama_sampler_sample(sampler.get(), container.context.get(), -1);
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
        if (position + 1 >= container.contextTokens)
            break;
        if (!decode(container, slot, &token, 1, position)) {
            forget(container, slot);
            throw LanguageRuntimeError("The language model failed while writing its reply.");
        }
        position += 1;
    }
    if (!pending.empty() && !onText(pending))
        return;
    info.generateSeconds = since(generateStart);
    onCompletion(info);
}

} // namespace quorva
