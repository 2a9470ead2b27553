#pragma once

#include "model/JsonCoding.h"

#include <string>
#include <variant>

namespace quorva {

// How a step that generation did not make entered the guide. Stored as an
// object with one member named after the case:
//   {"capture": {}}, {"frame": {"time": 3.5}}, {"upload": {"name": "shot.png"}}
struct StepSource {
    struct Capture {
        friend bool operator==(const Capture&, const Capture&) = default;
    };
    struct Frame {
        double time = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    struct Upload {
        std::string name;
        friend bool operator==(const Upload&, const Upload&) = default;
    };

    std::variant<Capture, Frame, Upload> value;

    static StepSource capture() { return {Capture{}}; }
    static StepSource frame(double time) { return {Frame{time}}; }
    static StepSource upload(std::string name) { return {Upload{std::move(name)}}; }

    bool isCapture() const { return std::holds_alternative<Capture>(value); }
    const Frame* asFrame() const { return std::get_if<Frame>(&value); }
    const Upload* asUpload() const { return std::get_if<Upload>(&value); }

    friend bool operator==(const StepSource&, const StepSource&) = default;
};

template <>
struct JsonCoder<StepSource> {
    static Json encode(const StepSource& s);
    static StepSource decode(const Json& json, const std::string& path);
};

} // namespace quorva
