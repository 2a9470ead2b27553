#include "generation/StageProgress.h"

#include "model/Logger.h"

#include <algorithm>
#include <iterator>

namespace quorva::generation {

namespace {

struct StageShare {
    Stage stage;
    const char* message;
    int share; // hundredths of the bar when every stage runs
};

// Shares by what each stage costs on recordings of real applications:
// loading and finding the steps take a few hundredths of a second, writing
// the steps reads names off frames for each step and hiding reads what
// was not read while recording (either may take most of the seconds after
// the stop), and transcribing, when it runs, outlasts them all. With every
// stage: loading from 5 to 10, transcribing to 70, finding the steps to
// 71, writing them to 88, hiding sign-in details to 100.
constexpr StageShare kShares[] = {
    {Stage::loading, kLoadingMessage, 5},
    {Stage::transcribing, kTranscribingMessage, 60},
    {Stage::finding, kFindingMessage, 1},
    {Stage::writing, kWritingMessage, 17},
    {Stage::hiding, kHidingMessage, 12},
};
static_assert(std::size(kShares) == 5);


// Hundredths: where the stages after loading begin, and (all of them
// running) the round stretch they share.
constexpr int kLoadingEnd = int(StageProgress::kStart * 100 + 0.5) + kShares[0].share;
static_assert(kShares[1].share + kShares[2].share + kShares[3].share + kShares[4].share == 100 - kLoadingEnd);

std::size_t position(Stage stage)
{
    return static_cast<std::size_t>(stage);
}

} // namespace

void StageProgress::leaveOut(Stage stage)
{
    if (stage == Stage::loading)
        return;
    std::lock_guard lock(mutex_);
    runs_[position(stage)] = false;
}

double StageProgress::startOf(Stage stage) const
{
    std::lock_guard lock(mutex_);
    return startLocked(stage);
}

double StageProgress::endOf(Stage stage) const
{
    std::lock_guard lock(mutex_);
    return endLocked(stage);
}

double StageProgress::startLocked(Stage stage) const
{
    if (stage == Stage::loading)
        return kStart;
    // The bar after loading, shared by the stages that run, in proportion.
    int before = 0, total = 0;
    for (const StageShare& s : kShares) {
        if (s.stage == Stage::loading || !runs_[position(s.stage)])
            continue;
        total += s.share;
        if (position(s.stage) < position(stage))
            before += s.share;
    }
    return total == 0 ? 1.0 : (kLoadingEnd + before * double(100 - kLoadingEnd) / total) / 100;
}

double StageProgress::endLocked(Stage stage) const
{
    if (stage == Stage::loading)
        return kLoadingEnd / 100.0;
    const auto next = std::find_if(std::begin(kShares), std::end(kShares), [&](const StageShare& s) {
        return position(s.stage) > position(stage);
    });
    return next == std::end(kShares) ? 1.0 : startLocked(next->stage);
}

void StageProgress::begin(Stage stage)
{
    std::lock_guard lock(mutex_);
    current_ = stage;
    message_ = kShares[position(stage)].message;
    tell(message_, std::max(told_, startLocked(stage)));
}

void StageProgress::advance(double done)
{
    std::lock_guard lock(mutex_);
    if (!message_)
        return;
    const double start = startLocked(current_);
    const double end = endLocked(current_);
    // Never past the stage's end (rounding aside), and only "Done" fills the bar.
    const double at = std::min({start + (end - start) * std::clamp(done, 0.0, 1.0), end, 1.0 - kLeastMove});
    // A small allowance for the sums' rounding.
    if (at < told_ + kLeastMove - 1e-9)
        return;
    tell(message_, at);
}

void StageProgress::finish()
{
    std::lock_guard lock(mutex_);
    tell(kDoneMessage, 1.0);
}

void StageProgress::tell(const char* message, double fraction)
{
    told_ = fraction;
    if (!relay_)
        return;
    try {
        relay_->report(message, fraction);
    } catch (const std::exception& error) {
        // A relay must not throw; if one does, the guide still matters more.
        Logger("Generation").error("Progress could not be reported: {}", error.what());
    }
}

} // namespace quorva::generation
