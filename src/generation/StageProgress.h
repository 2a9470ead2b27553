#pragma once

// The bar of one generation run. Its stages share the bar by about how long
// each takes; a stage that doesn't run (no narration to transcribe, hiding
// sign-in details off) gives its share to the stages after loading that do,
// so the bar moves on all the way while there is work and never waits on a
// stretch nothing fills. Within a stage the bar follows what the stage tells
// of its own progress. The bar never goes back, and it is told only when a
// stage begins or when it moved on by at least a hundredth: a stage that
// tells its progress a thousand times sends about a hundred reports.

#include "generation/GuideGenerator.h"

#include <mutex>

namespace quorva::generation {

enum class Stage { loading, transcribing, finding, writing, hiding };

class StageProgress {
public:
    // Where the bar stands when loading begins, and the least move told.
    static constexpr double kStart = 0.05;
    static constexpr double kLeastMove = 0.01;

    // Nothing is told without a relay.
    explicit StageProgress(GenerationProgressRelay* relay) : relay_(relay) {}

    // A stage after loading that will not run in this generation. Called
    // before any stage after loading begins; loading keeps its own share.
    void leaveOut(Stage stage);

    // Tells the stage's message where the stage begins on the bar.
    void begin(Stage stage);
    // How far the stage begun last is, 0...1; told when the bar moved on by
    // the least move since the last report. Short of 1 until "Done".
    // Safe from any thread.
    void advance(double done);
    // "Done" at 1.
    void finish();

    // Where a stage begins and ends on the bar, with the stages left out so far.
    double startOf(Stage stage) const;
    double endOf(Stage stage) const;

private:
    double startLocked(Stage stage) const;
    double endLocked(Stage stage) const;
    void tell(const char* message, double fraction);

    GenerationProgressRelay* relay_;
    mutable std::mutex mutex_;
    bool runs_[5] = {true, true, true, true, true};
    Stage current_ = Stage::loading;
    const char* message_ = nullptr;
    double told_ = 0;
};

} // namespace quorva::generation
