#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

// Why a recording could not be made; the description is the user's sentence.
class RecordingError : public std::runtime_error {
public:
    enum class Kind { noFrames, noDisplay };

    static RecordingError noFrames(std::optional<std::string> underlying = std::nullopt)
    {
        std::string text = "No screen frames were captured.";
        if (underlying)
            text += " (" + *underlying + ")";
        text += " Check that you are logged in to an X11 session and that Quorva can reach its display, then relaunch "
                "it.";
        return RecordingError(Kind::noFrames, std::move(underlying), std::move(text));
    }
    static RecordingError noDisplay()
    {
        return RecordingError(Kind::noDisplay, std::nullopt, "Quorva couldn't find a display to record.");
    }

    Kind kind() const { return kind_; }
    const std::optional<std::string>& underlying() const { return underlying_; }
    std::string description() const { return what(); }

private:
    RecordingError(Kind kind, std::optional<std::string> underlying, std::string text)
        : std::runtime_error(std::move(text)), kind_(kind), underlying_(std::move(underlying))
    {
    }

    Kind kind_;
    std::optional<std::string> underlying_;
};

} // namespace quorva
