#pragma once

// Readable failure messages for the polisher's values.

#include "polish/PolishCheck.h"
#include "polish/StepPolisher.h"

#include <ostream>
#include <sstream>
#include <string>

namespace quorva::PolishCheck {

inline void PrintTo(const Outcome& outcome, std::ostream* os);

// The outcome as text, for comparisons that print well.
inline std::string describe(const Outcome& outcome)
{
    std::ostringstream os;
    PrintTo(outcome, &os);
    return os.str();
}

inline void PrintTo(const Outcome& outcome, std::ostream* os)
{
    if (auto* a = std::get_if<Accept>(&outcome))
        *os << "accept(\"" << a->title << "\", \"" << a->description << "\")";
    else if (auto* t = std::get_if<TitleOnly>(&outcome))
        *os << "titleOnly(\"" << t->title << "\", \"" << t->reason << "\")";
    else
        *os << "reject(\"" << std::get<Reject>(outcome).reason << "\")";
}

} // namespace quorva::PolishCheck
