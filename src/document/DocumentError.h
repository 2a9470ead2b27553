#pragma once

#include <stdexcept>
#include <string>

namespace quorva {

// A guide document or export operation that could not be done. The text is
// the sentence the user reads.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
};

} // namespace quorva
