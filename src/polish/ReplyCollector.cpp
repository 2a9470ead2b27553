#include "polish/ReplyCollector.h"

#include "model/JsonCoding.h"

#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <unicode/regex.h>

namespace quorva {

namespace {

std::optional<std::int64_t> parseSignedDecimal(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::string stringMember(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

} // namespace

PolishedItem PolishedItem::decode(std::string_view objectText)
{
    nlohmann::json json = nlohmann::json::parse(objectText, nullptr, false);
    if (json.is_discarded())
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The given data was not valid JSON.");
    if (!json.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, "", "Expected an object.");
    std::optional<std::int64_t> id;
    if (auto it = json.find("id"); it != json.end()) {
        if (it->is_number_integer()) {
            id = it->is_number_unsigned() ? (it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                                                  ? std::nullopt
                                                  : std::optional<std::int64_t>(it->get<std::int64_t>()))
                                          : std::optional<std::int64_t>(it->get<std::int64_t>());
        } else if (it->is_number_float()) {
            const double d = it->get<double>();
            if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d > -9.2e18 && d < 9.2e18)
                id = static_cast<std::int64_t>(d);
        } else if (it->is_string()) {
            id = parseSignedDecimal(it->get<std::string>());
        }
    }
    if (!id)
        throw DecodingError(DecodingError::Kind::dataCorrupted, "id", "no id");
    return PolishedItem{*id, stringMember(json, "title"), stringMember(json, "description")};
}

std::vector<std::string> JSONObjectScanner::feed(std::string_view piece)
{
    std::vector<std::string> completed;
    text_.append(piece);
    for (char c : piece) {
        if (capture_)
            capture_->push_back(c);
        if (inString_) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                inString_ = false;
            continue;
        }
        switch (c) {
        case '"':
            inString_ = true;
            break;
        case '{':
            ++depth_;
            if (depth_ >= 2 && !capture_) {
                capture_ = std::string("{");
                captureDepth_ = depth_;
            }
            break;
        case '[':
            ++depth_;
            break;
        case '}':
            if (capture_ && depth_ == captureDepth_) {
                completed.push_back(std::move(*capture_));
                capture_.reset();
            }
            depth_ = depth_ > 0 ? depth_ - 1 : 0;
            break;
        case ']':
            depth_ = depth_ > 0 ? depth_ - 1 : 0;
            break;
        default:
            break;
        }
    }
    return completed;
}

std::optional<std::string> firstStringValue(std::string_view key, std::string_view text)
{
    const std::string pattern = "\"" + std::string(key) + R"re("\s*:\s*"((?:[^"\\]|\\.)*)")re";
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString upattern = icu::UnicodeString::fromUTF8(pattern);
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(upattern, 0, status));
    if (U_FAILURE(status) || !regex)
        return std::nullopt;
    const icu::UnicodeString utext =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(utext, status));
    if (U_FAILURE(status) || !matcher || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    const icu::UnicodeString group = matcher->group(1, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string literal = "\"";
    group.toUTF8String(literal);
    literal += "\"";
    nlohmann::json value = nlohmann::json::parse(literal, nullptr, false);
    if (value.is_discarded() || !value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

ReplyCollector::ReplyCollector(std::set<std::int64_t> expected, bool wantsTitle)
    : expected_(std::move(expected)), wantsTitle_(wantsTitle)
{
}

ReplyCollector::FeedResult ReplyCollector::feed(std::string_view piece)
{
    std::lock_guard guard(lock_);
    FeedResult result;
    for (const std::string& object : scanner_.feed(piece)) {
        PolishedItem item;
        try {
            item = PolishedItem::decode(object);
        } catch (const std::exception&) {
            continue;
        }
        if (!expected_.count(item.id) || received_.count(item.id))
            continue;
        received_.insert(item.id);
        result.items.push_back(std::move(item));
    }
    if (wantsTitle_ && !titleFound_) {
        if (auto title = firstStringValue("guideTitle", scanner_.text())) {
            titleFound_ = true;
            guideTitle_ = *title;
            result.guideTitle = std::move(title);
        }
    }
    return result;
}

bool ReplyCollector::isComplete() const
{
    std::lock_guard guard(lock_);
    for (auto id : expected_)
        if (!received_.count(id))
            return false;
    return !wantsTitle_ || titleFound_;
}

std::string ReplyCollector::text() const
{
    std::lock_guard guard(lock_);
    return scanner_.text();
}

std::optional<std::string> ReplyCollector::guideTitle() const
{
    std::lock_guard guard(lock_);
    return guideTitle_;
}

std::set<std::int64_t> ReplyCollector::received() const
{
    std::lock_guard guard(lock_);
    return received_;
}

} // namespace quorva
