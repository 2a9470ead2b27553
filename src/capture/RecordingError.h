#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

// Why a recording could not be made; the description is the user's sentence.
class RecordingError : public std::runtime_error {
public:
    enum class Kind { noFrames, noDisplay, diskFull };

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

    // Frames arrived but none could be written to `where` (the disk, not the display).
    static RecordingError framesNotWritten(const std::string& where)
    {
        return RecordingError(Kind::noFrames, std::nullopt,
                              "No screen frames could be written to " + where
                                  + ". Check that the disk is writable and has free space, then record again.");
    }
    // The disk holding the recordings is (almost) full; `text` says where and what to do.
    static RecordingError diskFull(std::string text) { return RecordingError(Kind::diskFull, std::nullopt, std::move(text)); }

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
