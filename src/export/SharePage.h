#pragma once

// A guide as one self-contained web page: its own style sheet, a table of
// contents and one section per step with the step's screenshot inside as a
// base64 JPEG.

#include "model/IsoDate.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class GuideDocument;
class UserDefaults;

struct SharePage {
    struct Step {
        int number = 0;
        std::string title;
        std::string detail;
        std::optional<std::string> jpeg;
        std::optional<int> pixelWidth;
        std::optional<int> pixelHeight;
        friend bool operator==(const Step&, const Step&) = default;

        // The stored form: "number", "title", "detail" and, when known,
        // "pixelWidth" and "pixelHeight"; the picture is not part of it.
        nlohmann::json toJson() const;
        // Throws std::runtime_error when a field is missing or of the wrong kind.
        static Step fromJson(const nlohmann::json& json);
    };

    std::string title;
    std::vector<Step> steps;
    Date updatedAt{};

    // Renders every step's picture (at most 1600 pixels wide, with the editor
    // backdrop when it is on, highlights and drawings) of the open guide.
    static SharePage make(GuideDocument& document, const UserDefaults& defaults);

    // The page text. `dateText` is the long-style date of `updatedAt`, given
    // by the caller so the text can be checked byte for byte.
    std::string html(const std::string& dateText) const;
    std::string html() const;
};

// JPEG bytes of the picture over opaque white at a quality from 0 to 1, or
// nothing when encoding fails.
std::optional<std::string> jpegData(const QImage& image, double quality);

// & < > " ' replaced by their entities; everything else copied.
std::string htmlEscaped(std::string_view text);

} // namespace quorva
