#pragma once

// Reading the language model's JSON reply while it streams: complete step
// objects are cut out of the growing text the moment their closing brace
// arrives, and a guide title is read as soon as its string value closes.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// One step object of the reply, read leniently.
struct PolishedItem {
    std::int64_t id = 0;
    std::string title;
    std::string description;

    friend bool operator==(const PolishedItem&, const PolishedItem&) = default;

    // Reads one object text. `id` may be a JSON integer or a string holding a
    // decimal integer with an optional sign (spaces and tabs around it are
    // ignored); a missing or unreadable id throws DecodingError ("no id").
    // A missing or non-string title or description reads as empty.
    static PolishedItem decode(std::string_view objectText);
};

// Cuts complete JSON objects that open at depth 2 or more (only the outermost
// of them) out of text fed piece by piece.
class JSONObjectScanner {
public:
    // The texts of the objects this piece completed, in order.
    std::vector<std::string> feed(std::string_view piece);

    // Everything fed so far.
    const std::string& text() const { return text_; }

private:
    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    std::optional<std::string> capture_;
    int captureDepth_ = 0;
    std::string text_;
};

// The value of the first JSON string member named `key` anywhere in `text`,
// escapes undone; nothing while its closing quotation mark has not arrived.
std::optional<std::string> firstStringValue(std::string_view key, std::string_view text);

// Turns the cut objects of one model call into items for the step numbers the
// call asked for, each number once, and reads a wanted guide title. Shared by
// the caller and the engine's streaming; every operation takes the
// collector's own lock for its duration only.
class ReplyCollector {
public:
    struct FeedResult {
        std::vector<PolishedItem> items;      // in the order their objects closed
        std::optional<std::string> guideTitle; // when this piece made it readable
    };

    ReplyCollector(std::set<std::int64_t> expected, bool wantsTitle);

    FeedResult feed(std::string_view piece);
    bool isComplete() const;

    std::string text() const;
    std::optional<std::string> guideTitle() const;
    std::set<std::int64_t> received() const;

private:
    mutable std::mutex lock_;
    JSONObjectScanner scanner_;
    const std::set<std::int64_t> expected_;
    const bool wantsTitle_;
    bool titleFound_ = false;
    std::set<std::int64_t> received_;
    std::optional<std::string> guideTitle_;
};

} // namespace quorva
