#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorva {

// A name an application told one of its objects took, and when (host uptime).
struct ToldName {
    double time = 0;
    std::string name;
};

// The names applications told their objects took (a stopwatch's Start button
// that becomes Pause as it is clicked), kept from the signals themselves as
// they reached this process, with the names they carried: the name an object
// was last told before a moment is the name it had then, whatever a read
// made later answers. Only the last few of each object are kept, and only
// the objects told most recently.
class ToldNames {
public:
    void note(std::string object, double time, std::string name);
    // For every object told a name at `since` or later: the names it was
    // told that are kept, oldest first.
    std::map<std::string, std::vector<ToldName>> since(double since) const;

private:
    struct Object {
        std::deque<ToldName> names;
        std::uint64_t touched = 0;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Object> objects_;
    std::uint64_t notes_ = 0;
};

// The names told this process, kept by the watch that stamps the focus
// signals (see focusSignalStamps, which starts it).
ToldNames& toldNames();

} // namespace quorva
