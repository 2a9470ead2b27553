#pragma once

#include <functional>

namespace quorva {

// Runs `work` on a thread of Qt's global thread pool and waits for it (at
// once when the caller already is one). Qt's raster painting splits every
// fill of more than a few dozen rows across that pool and waits for the
// pieces, unless it already runs on one of the pool's threads: a picture of
// many small marks drawn from elsewhere pays hundreds of such hand-offs, one
// drawn here pays one. When every thread of the pool is busy the work runs
// on the caller's thread instead of waiting for one. Exceptions of `work`
// reach the caller.
void runOnRenderThread(const std::function<void()>& work);

// True on a thread of Qt's global thread pool.
bool onRenderThread();

} // namespace quorva
