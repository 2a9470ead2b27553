#include "model/JsonCoding.h"

#include "model/JsonNesting.h"
#include "model/SharedJsonCoders.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quorva {

DecodingError::DecodingError(Kind kind, std::string path, std::string description)
    : std::runtime_error(path.empty() ? description : description + " (at " + path + ")"),
      kind_(kind), path_(std::move(path)), description_(std::move(description))
{
}

std::string jsonTypeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "a dictionary";
    default: return "an unknown value";
    }
}

std::string joinPath(std::string_view base, std::string_view key)
{
    if (base.empty())
        return std::string(key);
    std::string out(base);
    out += '.';
    out += key;
    return out;
}

std::string indexPath(std::string_view base, std::size_t index)
{
    std::string out(base);
    out += '[';
    out += std::to_string(index);
    out += ']';
    return out;
}

namespace {

[[noreturn]] void mismatch(const Json& json, const std::string& path, const char* expected)
{
    throw DecodingError(DecodingError::Kind::typeMismatch, path,
                        std::string("Expected to decode ") + expected + " but found " + jsonTypeName(json)
                            + " instead.");
}

} // namespace

bool JsonCoder<bool>::decode(const Json& json, const std::string& path)
{
    if (!json.is_boolean())
        mismatch(json, path, "Bool");
    return json.get<bool>();
}

std::int64_t JsonCoder<std::int64_t>::decode(const Json& json, const std::string& path)
{
    if (json.is_number_integer() && !json.is_number_unsigned())
        return json.get<std::int64_t>();
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value);
        throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                            "Parsed JSON number does not fit in Int.");
    }
    if (json.is_number_float()) {
        const double value = json.get<double>();
        if (std::isfinite(value) && std::trunc(value) == value && value >= -9.2233720368547758e18
            && value < 9.2233720368547758e18)
            return static_cast<std::int64_t>(value);
        throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                            "Parsed JSON number does not fit in Int.");
    }
    mismatch(json, path, "Int");
}

std::uint32_t JsonCoder<std::uint32_t>::decode(const Json& json, const std::string& path)
{
    if (!json.is_number())
        mismatch(json, path, "UInt32");
    const std::int64_t value = JsonCoder<std::int64_t>::decode(json, path);
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
        throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                            "Parsed JSON number does not fit in UInt32.");
    return static_cast<std::uint32_t>(value);
}

Json JsonCoder<double>::encode(double value)
{
    // Checked again by the writer; failing here names no path, so the writer's
    // check is the one that matters for files.
    return value;
}

double JsonCoder<double>::decode(const Json& json, const std::string& path)
{
    if (!json.is_number())
        mismatch(json, path, "Double");
    return json.get<double>();
}

std::string JsonCoder<std::string>::decode(const Json& json, const std::string& path)
{
    if (!json.is_string())
        mismatch(json, path, "String");
    return json.get<std::string>();
}

Uuid JsonCoder<Uuid>::decode(const Json& json, const std::string& path)
{
    const std::string text = JsonCoder<std::string>::decode(json, path);
    if (auto id = Uuid::fromString(text))
        return *id;
    throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                        "Attempted to decode UUID from invalid UUID string.");
}

Date JsonCoder<Date>::decode(const Json& json, const std::string& path)
{
    if (!json.is_string())
        mismatch(json, path, "String");
    if (auto date = parseIsoDate(json.get_ref<const std::string&>()))
        return *date;
    throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                        "Expected date string to be ISO8601-formatted.");
}

JsonObjectReader::JsonObjectReader(const Json& json, std::string path, std::string_view typeName)
    : json_(json), path_(std::move(path))
{
    if (!json_.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, path_,
                            "Expected to decode " + std::string(typeName) + " but found "
                                + jsonTypeName(json_) + " instead.");
}

bool JsonObjectReader::has(const char* key) const
{
    return member(key) != nullptr;
}

const Json* JsonObjectReader::member(const char* key) const
{
    auto it = json_.find(key);
    if (it == json_.end() || it->is_null())
        return nullptr;
    return &*it;
}

double JsonObjectReader::requiredNumberWithin(const char* key, double low, double high) const
{
    const double value = required<double>(key);
    // Written so that NaN fails too.
    if (!(value >= low && value <= high))
    {
        char text[128];
        std::snprintf(text, sizeof text, "Parsed JSON number %.17g is outside %.17g to %.17g.", value, low, high);
        throw DecodingError(DecodingError::Kind::dataCorrupted, joinPath(path_, key), text);
    }
    return value;
}

std::optional<double> JsonObjectReader::optionalNumberWithin(const char* key, double low, double high) const
{
    const auto value = optional<double>(key);
    if (value && !(*value >= low && *value <= high))
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------
// Writer

namespace {

void appendCodePoint(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
std::size_t validSequence(const std::string& s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t length;
    char32_t cp;
    if (b0 < 0x80)
        return 1;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)
        || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

void writeString(std::string& out, const std::string& s)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = validSequence(s, i);
            if (length == 0) {
                appendCodePoint(out, 0xFFFD);
                ++i;
            } else {
                out.append(s, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        ++i;
    }
    out.push_back('"');
}

void writeDouble(std::string& out, double value)
{
    if (!std::isfinite(value))
        throw EncodingError("Unable to encode the number " + std::to_string(value)
                            + " directly in JSON: it is not finite.");
    if (value == 0.0) {
        out.push_back('0');
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void indent(std::string& out, int level)
{
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

void writeValue(std::string& out, const Json& value, bool pretty, int level)
{
    switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: writeDouble(out, value.get<double>()); break;
    case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            break;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out.push_back(',');
            first = false;
            if (pretty) {
                out.push_back('\n');
                indent(out, level + 1);
            }
            writeValue(out, element, pretty, level + 1);
        }
        if (pretty) {
            out.push_back('\n');
            indent(out, level);
        }
        out.push_back(']');
        break;
    }
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            break;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, element] : value.items()) { // std::map order: sorted by name
            if (!first)
                out.push_back(',');
            first = false;
            if (pretty) {
                out.push_back('\n');
                indent(out, level + 1);
            }
            writeString(out, key);
            out += pretty ? " : " : ":";
            writeValue(out, element, pretty, level + 1);
        }
        if (pretty) {
            out.push_back('\n');
            indent(out, level);
        }
        out.push_back('}');
        break;
    }
    default:
        throw EncodingError("Unable to encode a value of this type in JSON.");
    }
}

} // namespace

std::string writeJsonText(const Json& value, bool pretty)
{
    std::string out;
    writeValue(out, value, pretty, 0);
    return out;
}

bool jsonNestingWithin(std::string_view bytes, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

Json parseJsonText(std::string_view bytes)
{
    // Parsing, copying and freeing a value all recurse once per level: a file nested deeper
    // than any stored value ever is gets refused before it can run the stack out.
    if (!jsonNestingWithin(bytes, kMaxJsonNesting))
        throw DecodingError(DecodingError::Kind::dataCorrupted, "",
                            "The given data was not valid JSON. It is nested more than " +
                                std::to_string(kMaxJsonNesting) + " levels deep.");
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& error) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "",
                            std::string("The given data was not valid JSON. ") + error.what());
    }
}

const SharedJSONEncoder& sharedJSONEncoder()
{
    static const SharedJSONEncoder encoder;
    return encoder;
}

const SharedJSONDecoder& sharedJSONDecoder()
{
    static const SharedJSONDecoder decoder;
    return decoder;
}

} // namespace quorva
