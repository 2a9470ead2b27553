#pragma once

#include <stdexcept>
#include <string>

namespace quorva {

// A failure of the pin storage; what() is the sentence the user reads.
class PinStorageError : public std::runtime_error {
public:
    enum class Kind {
        writeFailed,
        readOnly,
        // pins.json exists but could not be read, or could not be moved aside
        // when it was broken: it is kept as it is and nothing is written over it.
        unreadable,
        // pins.json is a symbolic link: read, never replaced by a file of our own.
        linked,
    };

    static PinStorageError writeFailed(const std::string& message)
    {
        return {Kind::writeFailed, "The pin couldn't be saved: " + message};
    }
    static PinStorageError readOnly()
    {
        return {Kind::readOnly, "Your pins were saved by a newer version of Quorva, so this version can't change "
                                "them. Update Quorva to edit pins."};
    }
    static PinStorageError linked()
    {
        return {Kind::linked, "pins.json is a symbolic link, which Quorva reads but does not change, so your pins "
                              "can't be edited here. Replace the link with the file it points to to edit pins."};
    }
    static PinStorageError unreadable()
    {
        return {Kind::unreadable, "pins.json couldn't be read, so Quorva won't change your pins and risk "
                                  "losing them. Check the file's permissions and restart Quorva."};
    }
    // `why`: what is wrong with the file, a sentence ("pins.json is a folder, not a file.").
    static PinStorageError unreadable(const std::string& why)
    {
        return {Kind::unreadable, why + " Quorva won't change your pins and risk losing them. Put the file right "
                                        "and restart Quorva."};
    }

    Kind kind() const { return kind_; }

private:
    PinStorageError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

} // namespace quorva
