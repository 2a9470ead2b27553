#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorva {

// One piece of a guide as it is pasted: Markdown text or one step picture.
struct ClipPiece {
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
        std::string png; // encoded picture bytes
        std::string name; // "step-%02d.png"
        friend bool operator==(const Image&, const Image&) = default;
    };

    std::variant<Text, Image> value;

    static ClipPiece text(std::string text) { return {Text{std::move(text)}}; }
    static ClipPiece image(std::string png, std::string name) { return {Image{std::move(png), std::move(name)}}; }

    const Text* asText() const { return std::get_if<Text>(&value); }
    const Image* asImage() const { return std::get_if<Image>(&value); }

    friend bool operator==(const ClipPiece&, const ClipPiece&) = default;
};

// A guide broken into pieces for pasting and for the Markdown copy. The text
// pieces carry all separators themselves.
struct ClipSet {
    std::string guideTitle;
    std::int64_t stepCount = 0;
    std::vector<ClipPiece> pieces;

    // The text pieces joined with nothing between them, trimmed, plus one line feed.
    std::string plainText() const;
};

} // namespace quorva
