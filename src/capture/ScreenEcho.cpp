#include "capture/ScreenEcho.h"

#include "capture/TypingDecision.h"

#include "model/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace quorva {
namespace {

constexpr std::size_t kShortestRun = 3;     // characters, spaces aside: a shorter run shows anywhere by chance
constexpr double kAfterNextInput = 1.0;     // seconds after the next input a frame still shows the echo
constexpr double kAfterLastKey = 2.0;       // the same when no input came after the run
constexpr double kLatestAfterLastKey = 10.0; // with no frame sooner, the first one until then

std::string withoutSpaces(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text)
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
            out += ch;
    return out;
}

int linesHolding(const std::vector<std::string>& lines, const std::string& typed)
{
    int count = 0;
    for (const auto& line : lines)
        if (showsTyped(line, typed))
            ++count;
    return count;
}

} // namespace

ScreenEchoResult keepTypingEchoedOnScreen(std::vector<TimelineEvent>& events, const std::vector<TypingToConfirm>& runs,
                                          const std::vector<FrameRecord>& frames, const FrameTextReader& read,
                                          std::chrono::steady_clock::time_point deadline)
{
    ScreenEchoResult result;
    std::set<std::pair<std::size_t, std::size_t>> unread; // reads not made: the time ran out
    bool outOfTime = false; // the run needed one of them
    // By the frame read and the frame compared (none: SIZE_MAX).
    std::map<std::pair<std::size_t, std::size_t>, std::optional<std::vector<std::string>>> reads;
    auto linesOf = [&](std::size_t position,
                       std::optional<std::size_t> compared) -> const std::optional<std::vector<std::string>>& {
        const auto key = std::make_pair(position, compared.value_or(SIZE_MAX));
        auto found = reads.find(key);
        if (found == reads.end()) {
            std::optional<std::vector<std::string>> lines;
            if (read && std::chrono::steady_clock::now() < deadline)
                lines = read(frames[position], compared ? &frames[*compared] : nullptr);
            else
                unread.insert(key);
            found = reads.emplace(key, std::move(lines)).first;
        }
        outOfTime = outOfTime || unread.count(key) > 0;
        return found->second;
    };
    // The last frame in (after, until], or the first one when `first`.
    auto frameIn = [&](double after, double until, bool first) -> std::optional<std::size_t> {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].time <= after || frames[i].time > until)
                continue;
            found = i;
            if (first)
                break;
        }
        return found;
    };

    // A line that answers a prompt for a secret stays hidden up to its Enter.
    bool secretLine = false;
    for (const TypingToConfirm& run : runs) {
        outOfTime = false;
        bool valid = run.events.size() == run.texts.size() && !run.events.empty();
        for (const std::size_t index : run.events)
            valid = valid && index < events.size() && events[index].key && events[index].key->kind == KeyInfo::Kind::text;
        std::string typed;
        for (const auto& text : run.texts)
            typed += text;
        const std::string needle = withoutSpaces(typed);
        // The last frame before the first key.
        const auto before = frameIn(-INFINITY, run.firstKeyTime, false);
        if (run.startsLine) {
            // What the screen showed anew since the input before the line
            // (the output of a command, and the prompt it ends with).
            secretLine = false;
            const auto previous = std::isfinite(run.previousInputTime)
                                      ? frameIn(-INFINITY, run.previousInputTime, false)
                                      : std::nullopt;
            // The last line shown anew is where the line is typed: the
            // prompt it answers (lines above it may be an earlier prompt
            // the cursor left).
            if (before && (!previous || *previous != *before)) {
                const auto& anew = linesOf(*before, previous);
                secretLine = anew && !anew->empty() && isSecretPrompt(anew->back(), typed);
            }
        }
        if (!valid || secretLine || text::graphemeCount(needle) < kShortestRun) {
            ++result.hidden;
            result.unread += outOfTime ? 1 : 0;
            continue;
        }
        // What the screen showed after the last key: just before the next
        // input (a command that clears the screen), a moment after it (the
        // echo drawn late), or else the first frame that came at all.
        std::vector<std::size_t> after;
        const bool nextKnown = std::isfinite(run.nextInputTime);
        const double until = nextKnown ? run.nextInputTime + kAfterNextInput : run.lastKeyTime + kAfterLastKey;
        if (const auto late = frameIn(run.lastKeyTime, until, false))
            after.push_back(*late);
        if (nextKnown)
            if (const auto justBefore = frameIn(run.lastKeyTime, run.nextInputTime, false))
                if (std::find(after.begin(), after.end(), *justBefore) == after.end())
                    after.push_back(*justBefore);
        if (after.empty())
            if (const auto first = frameIn(run.lastKeyTime, run.lastKeyTime + kLatestAfterLastKey, true))
                after.push_back(*first);
        const bool echoed = std::any_of(after.begin(), after.end(), [&](std::size_t position) {
            const auto& shown = linesOf(position, before);
            const int holding = shown ? linesHolding(*shown, typed) : 0;
            if (holding == 0)
                return false;
            // Echoed after a prompt for a secret ("Password: " and the keys).
            if (std::any_of(shown->begin(), shown->end(), [&](const std::string& line) {
                    return showsTyped(line, typed) && isSecretPrompt(line, typed);
                })) {
                secretLine = true;
                return false;
            }
            if (!before)
                return true;
            const auto& earlier = linesOf(*before, position);
            return earlier && holding > linesHolding(*earlier, typed);
        });
        if (!echoed || secretLine) {
            ++result.hidden;
            result.unread += outOfTime ? 1 : 0;
            continue;
        }
        for (std::size_t k = 0; k < run.events.size(); ++k)
            events[run.events[k]].key->text = run.texts[k];
        ++result.kept;
    }
    return result;
}

} // namespace quorva
