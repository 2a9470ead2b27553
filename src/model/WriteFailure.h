#pragma once

// What a person reads when something could not be written: the file or
// folder meant, the disk it is on and what to do, never the name of a
// temporary file or a bare system message.

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

// The system's error number behind a failure (std::system_error and
// std::filesystem::filesystem_error), if there is one.
std::optional<int> errorNumberOf(const std::exception& error);

// No space left, or the user's quota on the disk used up.
bool isDiskFull(const std::exception& error);

// The disk that holds `path` (or its nearest existing folder), for a person:
// "the disk mounted at /home", or "the system disk" for the root.
std::string diskName(const std::filesystem::path& path);

// The sentence for a failure to write `target` (the file or folder the
// person knows: the export, the guide, the settings file): a full disk names
// the disk and asks for space, a disk that can only be read, a folder the
// user may not write to or that has gone each say so; anything else gives
// the target and the system's reason. An error that is no system error
// keeps its own sentence.
std::string describeWriteFailure(const std::exception& error, const std::filesystem::path& target);

// The sentence for a file or folder that can't be read (`error`: the
// system's error number): one Quorva may not read says so, not "damaged".
std::string describeReadFailure(int error, const std::filesystem::path& path);

// A write that failed, with the person's sentence (describeWriteFailure) as
// what(), the system's error number behind it and the file meant.
class WriteError : public std::runtime_error {
public:
    WriteError(const std::exception& cause, std::filesystem::path target);
    std::optional<int> errorNumber() const { return errorNumber_; }
    const std::filesystem::path& target() const { return target_; }

private:
    std::optional<int> errorNumber_;
    std::filesystem::path target_;
};

} // namespace quorva
