#pragma once

#include <stdexcept>
#include <string>

namespace quorva {

// A file of a recording folder that is missing or cannot be read. The
// description is the sentence the user reads.
class StoreError : public std::runtime_error {
public:
    enum class Kind { missing, corrupt };

    static StoreError missing(std::string fileName) { return StoreError(Kind::missing, std::move(fileName)); }
    static StoreError corrupt(std::string fileName) { return StoreError(Kind::corrupt, std::move(fileName)); }

    Kind kind() const { return kind_; }
    const std::string& fileName() const { return fileName_; }
    std::string description() const { return what(); }

    friend bool operator==(const StoreError& a, const StoreError& b)
    {
        return a.kind_ == b.kind_ && a.fileName_ == b.fileName_;
    }

private:
    StoreError(Kind kind, std::string fileName)
        : std::runtime_error(kind == Kind::missing ? "Missing " + fileName + " in the recording folder."
                                                   : "The recording's " + fileName + " could not be read."),
          kind_(kind), fileName_(std::move(fileName))
    {
    }

    Kind kind_;
    std::string fileName_;
};

} // namespace quorva
