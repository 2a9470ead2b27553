#pragma once

#include "model/WriteFailure.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

// A guide document or export operation that could not be done. The text is
// the sentence the user reads.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A file that could not be written: the sentence names it (never a
    // temporary name) and the disk it is on; the error number and the file
    // are kept for the caller.
    DocumentError(const std::exception& cause, std::filesystem::path target)
        : std::runtime_error(describeWriteFailure(cause, target)), errorNumber_(errorNumberOf(cause)),
          target_(std::move(target))
    {
    }
    std::string description() const { return what(); }
    std::optional<int> errorNumber() const { return errorNumber_; }
    const std::optional<std::filesystem::path>& target() const { return target_; }

private:
    std::optional<int> errorNumber_;
    std::optional<std::filesystem::path> target_;
};

} // namespace quorva
