#pragma once

#include <gguf.h>
#include <ggml.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace quorva::test {

// A small deterministic source of weights.
class Weights {
public:
    explicit Weights(std::uint32_t seed) : engine_(seed) {}
    std::vector<float> random(std::size_t count, float scale)
    {
        std::normal_distribution<float> normal(0.0f, scale);
        std::vector<float> values(count);
        for (auto& v : values)
            v = normal(engine_);
        return values;
    }

private:
    std::mt19937 engine_;
};

// A one-layer llama-architecture GGUF with random weights and a small
// sentencepiece vocabulary (specials, the 256 byte tokens, the chat
// template's two markers and a few words), with a chat template in its
// metadata (none when `chatTemplate` is empty).
inline void writeTinyLlamaModel(const std::filesystem::path& file, int nCtx = 512,
                                const std::string& chatTemplate =
                                    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + "
                                    "message['content'] + '<|im_end|>' + '\\n'}}{% endfor %}{% if "
                                    "add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}",
                                int markerType = 3) // 3 control, 4 user-defined
{
    const int nEmbd = 32, nHead = 4, nFF = 64;
    std::vector<std::string> tokens = {"<unk>", "<s>", "</s>"};
    std::vector<float> scores = {0, 0, 0};
    std::vector<std::int32_t> types = {2, 3, 3};
    for (int b = 0; b < 256; ++b) {
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        tokens.push_back(name);
        scores.push_back(0);
        types.push_back(6);
    }
    for (const char* marker : {"<|im_start|>", "<|im_end|>"}) {
        tokens.push_back(marker);
        scores.push_back(0);
        types.push_back(markerType);
    }
    const int firstWord = int(tokens.size());
    for (const char* word : {"\u2581open", "\u2581the", "\u2581menu", "\u2581click", "\u2581save", "\u2581", "a", "e",
                             "o", "s", "t", "n"}) {
        tokens.push_back(word);
        scores.push_back(-float(tokens.size()));
        types.push_back(1);
    }
    const int nVocab = int(tokens.size());

    gguf_context* g = gguf_init_empty();
    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", "tiny test model");
    gguf_set_val_u32(g, "llama.context_length", nCtx);
    gguf_set_val_u32(g, "llama.embedding_length", nEmbd);
    gguf_set_val_u32(g, "llama.block_count", 1);
    gguf_set_val_u32(g, "llama.feed_forward_length", nFF);
    gguf_set_val_u32(g, "llama.attention.head_count", nHead);
    gguf_set_val_u32(g, "llama.attention.head_count_kv", nHead);
    gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    gguf_set_val_u32(g, "llama.rope.dimension_count", nEmbd / nHead);
    gguf_set_val_u32(g, "general.file_type", 0);
    gguf_set_val_str(g, "tokenizer.ggml.model", "llama");
    std::vector<const char*> names;
    for (const auto& t : tokens)
        names.push_back(t.c_str());
    gguf_set_arr_str(g, "tokenizer.ggml.tokens", names.data(), names.size());
    gguf_set_arr_data(g, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    gguf_set_arr_data(g, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    gguf_set_val_u32(g, "tokenizer.ggml.unknown_token_id", 0);
    gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", 1);
    gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id", 2);
    if (!chatTemplate.empty())
        gguf_set_val_str(g, "tokenizer.chat_template", chatTemplate.c_str());

    ggml_init_params params{64 * 1024 * 1024, nullptr, false};
    ggml_context* ctx = ggml_init(params);
    Weights weights(7);
    auto add = [&](const char* name, std::vector<std::int64_t> shape, std::vector<float> values) {
        ggml_tensor* t = shape.size() == 1 ? ggml_new_tensor_1d(ctx, GGML_TYPE_F32, shape[0])
                                           : ggml_new_tensor_2d(ctx, GGML_TYPE_F32, shape[0], shape[1]);
        ggml_set_name(t, name);
        std::copy(values.begin(), values.end(), static_cast<float*>(t->data));
        gguf_add_tensor(g, t);
    };
    auto ones = [](std::size_t n) { return std::vector<float>(n, 1.0f); };
    add("token_embd.weight", {nEmbd, nVocab}, weights.random(std::size_t(nEmbd) * nVocab, 0.5f));
    add("output_norm.weight", {nEmbd}, ones(nEmbd));
    // Only the word tokens can win: the specials and bytes get zero logits.
    std::vector<float> output = weights.random(std::size_t(nEmbd) * nVocab, 1.0f);
    for (int id = 0; id < firstWord; ++id)
        std::fill_n(output.begin() + std::ptrdiff_t(id) * nEmbd, nEmbd, 0.0f);
    add("output.weight", {nEmbd, nVocab}, output);
    add("blk.0.attn_norm.weight", {nEmbd}, ones(nEmbd));
    for (const char* name : {"blk.0.attn_q.weight", "blk.0.attn_k.weight", "blk.0.attn_v.weight",
                             "blk.0.attn_output.weight"})
        add(name, {nEmbd, nEmbd}, weights.random(std::size_t(nEmbd) * nEmbd, 0.2f));
    add("blk.0.ffn_norm.weight", {nEmbd}, ones(nEmbd));
    add("blk.0.ffn_gate.weight", {nEmbd, nFF}, weights.random(std::size_t(nEmbd) * nFF, 0.2f));
    add("blk.0.ffn_up.weight", {nEmbd, nFF}, weights.random(std::size_t(nEmbd) * nFF, 0.2f));
    add("blk.0.ffn_down.weight", {nFF, nEmbd}, weights.random(std::size_t(nEmbd) * nFF, 0.2f));
    std::filesystem::create_directories(file.parent_path());
    gguf_write_to_file(g, file.c_str(), false);
    ggml_free(ctx);
    gguf_free(g);
}

// A whisper.cpp model file with random weights: English-only vocabulary
// size, one encoder and one decoder layer, 8-wide states.
inline void writeTinyWhisperModel(const std::filesystem::path& file)
{
    const std::int32_t nVocab = 51864, nAudioCtx = 1500, nState = 8, nHead = 2, nLayer = 1, nTextCtx = 64,
                       nMels = 80;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    auto i32 = [&](std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto floats = [&](const std::vector<float>& v) {
        out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    };
    i32(0x67676d6c); // "ggml"
    for (std::int32_t v : {nVocab, nAudioCtx, nState, nHead, nLayer, nTextCtx, nState, nHead, nLayer, nMels, 0})
        i32(v);
    // Mel filters: 80 x 201.
    i32(nMels);
    i32(201);
    Weights weights(11);
    std::vector<float> filters(std::size_t(nMels) * 201);
    for (std::size_t i = 0; i < filters.size(); ++i)
        filters[i] = (i % 201) / 3 == (i / 201) ? 1.0f : 0.0f;
    floats(filters);
    // A few words; whisper.cpp names the rest itself.
    const std::vector<std::string> words = {"!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".",
                                            "/", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",
                                            "=", ">", "?", "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    i32(std::int32_t(words.size()));
    for (const auto& w : words) {
        i32(std::int32_t(w.size()));
        out.write(w.data(), std::streamsize(w.size()));
    }
    auto tensor = [&](const std::string& name, std::vector<std::int32_t> shape, float scale, float constant = 0) {
        i32(std::int32_t(shape.size()));
        i32(std::int32_t(name.size()));
        i32(0); // F32
        std::size_t count = 1;
        for (auto d : shape) {
            i32(d);
            count *= std::size_t(d);
        }
        out.write(name.data(), std::streamsize(name.size()));
        auto values = weights.random(count, scale);
        if (constant != 0)
            std::fill(values.begin(), values.end(), constant);
        floats(values);
    };
    tensor("encoder.positional_embedding", {nState, nAudioCtx}, 0.1f);
    tensor("encoder.conv1.weight", {3, nMels, nState}, 0.1f);
    tensor("encoder.conv1.bias", {1, nState}, 0.1f);
    tensor("encoder.conv2.weight", {3, nState, nState}, 0.1f);
    tensor("encoder.conv2.bias", {1, nState}, 0.1f);
    tensor("encoder.ln_post.weight", {nState}, 0, 1.0f);
    tensor("encoder.ln_post.bias", {nState}, 0.01f);
    auto block = [&](const std::string& prefix, bool cross) {
        tensor(prefix + "mlp_ln.weight", {nState}, 0, 1.0f);
        tensor(prefix + "mlp_ln.bias", {nState}, 0.01f);
        tensor(prefix + "mlp.0.weight", {nState, 4 * nState}, 0.2f);
        tensor(prefix + "mlp.0.bias", {4 * nState}, 0.01f);
        tensor(prefix + "mlp.2.weight", {4 * nState, nState}, 0.2f);
        tensor(prefix + "mlp.2.bias", {nState}, 0.01f);
        std::vector<std::string> attentions = {"attn"};
        if (cross)
            attentions.push_back("cross_attn");
        for (const auto& a : attentions) {
            tensor(prefix + a + "_ln.weight", {nState}, 0, 1.0f);
            tensor(prefix + a + "_ln.bias", {nState}, 0.01f);
            tensor(prefix + a + ".query.weight", {nState, nState}, 0.2f);
            tensor(prefix + a + ".query.bias", {nState}, 0.01f);
            tensor(prefix + a + ".key.weight", {nState, nState}, 0.2f);
            tensor(prefix + a + ".value.weight", {nState, nState}, 0.2f);
            tensor(prefix + a + ".value.bias", {nState}, 0.01f);
            tensor(prefix + a + ".out.weight", {nState, nState}, 0.2f);
            tensor(prefix + a + ".out.bias", {nState}, 0.01f);
        }
    };
    block("encoder.blocks.0.", false);
    tensor("decoder.positional_embedding", {nState, nTextCtx}, 0.1f);
    tensor("decoder.token_embedding.weight", {nState, nVocab}, 0.5f);
    tensor("decoder.ln.weight", {nState}, 0, 1.0f);
    tensor("decoder.ln.bias", {nState}, 0.01f);
    block("decoder.blocks.0.", true);
}

// A short tone as a WAV file.
inline void writeTone(const std::filesystem::path& file, int sampleRate, int channels, double seconds)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    const auto frames = std::size_t(sampleRate * seconds);
    std::vector<float> samples(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * std::size_t(channels) + std::size_t(c)] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / sampleRate));
    sf_writef_float(sound, samples.data(), sf_count_t(frames));
    sf_close(sound);
}

} // namespace quorva::test
