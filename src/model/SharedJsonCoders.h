#pragma once

// The one encoder and one decoder for the record files of a recording folder
// ("manifest.json", "events.json", "transcript.json", "guide.json").

#include "model/AtomicFile.h"
#include "model/JsonCoding.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quorva {

class SharedJSONEncoder {
public:
    // The bytes of the JSON text. Throws EncodingError (for example for NaN).
    template <class T>
    std::string encode(const T& value) const
    {
        return writeJsonText(JsonCoder<T>::encode(value), true);
    }

    // Encodes the whole record first, then replaces the file atomically; on
    // any failure the previous file is left as it was. A record file that is
    // a symbolic link is refused (std::system_error) and left untouched; a
    // new record file is readable by its owner only.
    template <class T>
    void write(const T& value, const std::filesystem::path& file) const
    {
        const std::string bytes = encode(value);
        writeFileAtomically(file, bytes, kRecordFileWrite);
    }
};

class SharedJSONDecoder {
public:
    // Throws DecodingError.
    template <class T>
    T decode(std::string_view bytes) const
    {
        const Json json = parseJsonText(bytes);
        return JsonCoder<T>::decode(json, "");
    }

    // Throws std::system_error when the file cannot be read, DecodingError when
    // it cannot be decoded.
    template <class T>
    T read(const std::filesystem::path& file) const
    {
        return decode<T>(readFile(file));
    }
};

// Process-wide instances, made on first use.
const SharedJSONEncoder& sharedJSONEncoder();
const SharedJSONDecoder& sharedJSONDecoder();

} // namespace quorva
