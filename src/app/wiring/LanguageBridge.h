#pragma once

// The shared on-device language engine seen through plain types, so the
// polisher's engine interface and the engine itself never meet in one file
// (both name their generation figures alike).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorva::bridge {

struct Figures {
    std::int64_t promptTokens = 0;
    std::int64_t outputTokens = 0;
    double promptSeconds = 0;
    double generateSeconds = 0;
    std::optional<double> firstTokenSeconds;
    double seconds = 0;
};

Figures generateWithSharedEngine(const std::filesystem::path& folder, const std::string& instructions,
                                 const std::vector<std::pair<std::string, std::string>>& examples,
                                 const std::string& prompt, int maxTokens,
                                 const std::function<bool(const std::string&)>& onChunk);

} // namespace quorva::bridge
