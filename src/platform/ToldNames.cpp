#include "platform/ToldNames.h"

#include <algorithm>
#include <utility>

namespace quorva {
namespace {

// A button's name as it was pressed is the last one told before; the ones
// told after tell what the click made of it. The names are asked for once
// the recording stops: a stopwatch's button clicked a dozen times keeps the
// names of its first click.
constexpr std::size_t kNamesPerObject = 32;
// A terminal retitling its tabs or a page relabelling its rows tells new
// objects' names without end: the least recently told go first.
constexpr std::size_t kMostObjects = 1024;

} // namespace

void ToldNames::note(std::string object, double time, std::string name)
{
    std::lock_guard lock(mutex_);
    Object& told = objects_[std::move(object)];
    told.names.push_back({time, std::move(name)});
    while (told.names.size() > kNamesPerObject)
        told.names.pop_front();
    told.touched = ++notes_;
    if (objects_.size() <= kMostObjects)
        return;
    // A quarter at once: a flood of new objects sorts the rest only now and then.
    std::vector<std::pair<std::uint64_t, std::string>> byAge;
    byAge.reserve(objects_.size());
    for (const auto& [key, kept] : objects_)
        byAge.emplace_back(kept.touched, key);
    const auto cut = byAge.begin() + static_cast<std::ptrdiff_t>(kMostObjects / 4);
    std::nth_element(byAge.begin(), cut, byAge.end());
    for (auto it = byAge.begin(); it != cut; ++it)
        objects_.erase(it->second);
}

std::map<std::string, std::vector<ToldName>> ToldNames::since(double since) const
{
    std::lock_guard lock(mutex_);
    std::map<std::string, std::vector<ToldName>> recent;
    for (const auto& [key, told] : objects_)
        if (!told.names.empty() && told.names.back().time >= since)
            recent.emplace(key, std::vector<ToldName>(told.names.begin(), told.names.end()));
    return recent;
}

ToldNames& toldNames()
{
    // Never destroyed: the watch may note a name while the process ends.
    static ToldNames* names = new ToldNames;
    return *names;
}

} // namespace quorva
