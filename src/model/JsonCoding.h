#pragma once

// The coding machinery behind every stored record: a JsonCoder<T> per type,
// object readers and writers that fill in error paths, and enumerations
// stored by their case names.

#include "model/IsoDate.h"
#include "model/Uuid.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorva {

using Json = nlohmann::json; // objects keep their members sorted by name

class DecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, std::string path, std::string description);

    Kind kind() const { return kind_; }
    // Dotted path of the member, "steps[2].kind"; empty for the top level.
    const std::string& path() const { return path_; }
    const std::string& description() const { return description_; }

private:
    Kind kind_;
    std::string path_;
    std::string description_;
};

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string jsonTypeName(const Json& value);
std::string joinPath(std::string_view base, std::string_view key);
std::string indexPath(std::string_view base, std::size_t index);

// ---------------------------------------------------------------------------
// Enumerations stored by case name. A type opts in by specialising
// EnumNames<E> with `static constexpr std::array cases{std::pair{E::a, "a"}, ...}`
// in declaration order, and `static constexpr const char* typeName`.

template <class E>
struct EnumNames;

template <class E, class = void>
struct IsNamedEnum : std::false_type {};
template <class E>
struct IsNamedEnum<E, std::void_t<decltype(EnumNames<E>::cases)>> : std::true_type {};

template <class E>
std::string_view toString(E value)
    requires IsNamedEnum<E>::value
{
    for (const auto& [c, name] : EnumNames<E>::cases)
        if (c == value)
            return name;
    return {};
}

template <class E>
std::optional<E> enumFromString(std::string_view text)
    requires IsNamedEnum<E>::value
{
    for (const auto& [c, name] : EnumNames<E>::cases)
        if (text == name)
            return c;
    return std::nullopt;
}

template <class E>
std::vector<E> allCases()
    requires IsNamedEnum<E>::value
{
    std::vector<E> out;
    for (const auto& entry : EnumNames<E>::cases)
        out.push_back(entry.first);
    return out;
}

// ---------------------------------------------------------------------------
// JsonCoder<T>: static Json encode(const T&); static T decode(const Json&, const std::string& path).

template <class T, class = void>
struct JsonCoder;

template <>
struct JsonCoder<bool> {
    static Json encode(bool value) { return value; }
    static bool decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<std::int64_t> {
    static Json encode(std::int64_t value) { return value; }
    static std::int64_t decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<std::uint32_t> {
    static Json encode(std::uint32_t value) { return static_cast<std::int64_t>(value); }
    static std::uint32_t decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<double> {
    static Json encode(double value);
    static double decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<std::string> {
    static Json encode(const std::string& value) { return value; }
    static std::string decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<Uuid> {
    static Json encode(const Uuid& value) { return value.toString(); }
    static Uuid decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<Date> {
    static Json encode(const Date& value) { return formatIsoDate(value); }
    static Date decode(const Json& json, const std::string& path);
};

template <class T>
struct JsonCoder<std::vector<T>> {
    static Json encode(const std::vector<T>& values)
    {
        Json array = Json::array();
        for (const auto& v : values)
            array.push_back(JsonCoder<T>::encode(v));
        return array;
    }
    static std::vector<T> decode(const Json& json, const std::string& path)
    {
        if (!json.is_array())
            throw DecodingError(DecodingError::Kind::typeMismatch, path,
                                "Expected to decode Array but found " + jsonTypeName(json) + " instead.");
        std::vector<T> out;
        out.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i)
            out.push_back(JsonCoder<T>::decode(json[i], indexPath(path, i)));
        return out;
    }
};

template <class E>
struct JsonCoder<E, std::enable_if_t<IsNamedEnum<E>::value>> {
    static Json encode(E value) { return std::string(toString(value)); }
    static E decode(const Json& json, const std::string& path)
    {
        const std::string text = JsonCoder<std::string>::decode(json, path);
        if (auto value = enumFromString<E>(text))
            return *value;
        throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                            std::string("Cannot initialize ") + EnumNames<E>::typeName
                                + " from invalid String value " + text);
    }
};

// ---------------------------------------------------------------------------
// Reading and writing the members of one object.

class JsonObjectReader {
public:
    // Fails with a type mismatch when `json` is not an object.
    JsonObjectReader(const Json& json, std::string path, std::string_view typeName = "Dictionary");

    // Present and not null.
    bool has(const char* key) const;
    const Json* member(const char* key) const; // present and not null, else nullptr
    const std::string& path() const { return path_; }
    const Json& json() const { return json_; }

    // Missing or null fails with keyNotFound / valueNotFound.
    template <class T>
    T required(const char* key) const
    {
        auto it = json_.find(key);
        if (it == json_.end())
            throw DecodingError(DecodingError::Kind::keyNotFound, joinPath(path_, key),
                                std::string("No value associated with key \"") + key + "\".");
        if (it->is_null())
            throw DecodingError(DecodingError::Kind::valueNotFound, joinPath(path_, key),
                                std::string("Expected a value for key \"") + key + "\" but found null instead.");
        return JsonCoder<T>::decode(*it, joinPath(path_, key));
    }

    // Missing or null reads as absent.
    template <class T>
    std::optional<T> optional(const char* key) const
    {
        const Json* value = member(key);
        if (!value)
            return std::nullopt;
        return JsonCoder<T>::decode(*value, joinPath(path_, key));
    }

    // Missing or null reads as `fallback`.
    template <class T>
    T valueOr(const char* key, T fallback) const
    {
        if (auto value = optional<T>(key))
            return std::move(*value);
        return fallback;
    }

    // A number that is converted or computed with later (a length in seconds,
    // a zoom factor) is checked here, where it is read: one outside [low,
    // high] (1e300, a negative length, an overflow read as infinity) fails as
    // damaged data, like a value of the wrong type.
    double requiredNumberWithin(const char* key, double low, double high) const;
    // Missing, null or outside [low, high] reads as absent; a value that is
    // no number fails as usual.
    std::optional<double> optionalNumberWithin(const char* key, double low, double high) const;

private:
    const Json& json_;
    std::string path_;
};

class JsonObjectWriter {
public:
    template <class T>
    void set(const char* key, const T& value)
    {
        object_[key] = JsonCoder<T>::encode(value);
    }
    template <class T>
    void setIfPresent(const char* key, const std::optional<T>& value)
    {
        if (value)
            object_[key] = JsonCoder<T>::encode(*value);
    }
    Json take() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

// ---------------------------------------------------------------------------
// Text form

// Pretty printed, members sorted by name at every level, "/" written as "\/",
// numbers in their shortest exact form. Throws EncodingError for NaN or
// infinity. Invalid UTF-8 in strings is replaced by U+FFFD.
std::string writeJsonText(const Json& value, bool pretty = true);

// Parses JSON text; throws DecodingError (dataCorrupted) when it is not JSON.
Json parseJsonText(std::string_view bytes);

} // namespace quorva
