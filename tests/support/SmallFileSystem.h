#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <string>

namespace quorva::test {

// A real full disk for tests: a small file system (a tmpfs of 256 KiB and
// 64 files) mounted at `small` in a mount namespace of a child process of
// its own. `body` runs in that child and answers a text, which is answered
// here ("crashed|…" when the child ended abnormally); nothing when this
// system can't give the child such a file system, and `why` says why.
// The child is a fork of this process: a body that needs threads (Qt, a
// pool) runs a program of its own there (runInThisNamespace).
std::optional<std::string> inASmallFileSystem(const std::filesystem::path& small,
                                              const std::function<std::string()>& body, std::string& why);

// Fills the file system holding `folder` (its space, then its files), and
// makes room on it again.
void fillFileSystem(const std::filesystem::path& folder);
void emptyFileSystem(const std::filesystem::path& folder);

// Runs `program` with `arguments` (from inside a small file system's body:
// the program sees the same mounts), with this process's environment and
// `environment` ("NAME=value") over it, and answers what it wrote on its
// standard output; "exit N|…" before it when it ended other than with 0.
std::string runInThisNamespace(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {});

} // namespace quorva::test
