#pragma once

// The thread pool for this application's own work off the interface thread:
// reading and decoding files, drawing exports, the recorder's start and
// stop, generation, polishing, the record picker's pictures.
//
// Qt's global thread pool is left to Qt: its raster painting and its image
// scaling and conversion split large pictures into pieces that run on that
// pool, and the thread that asked waits for them (unless it is itself one of
// the pool's threads). A job of ours there that waits for anything (a
// thread it joins, the interface thread, a file) or simply runs long leaves
// those pieces queued behind it; with one processor the pool has one thread,
// and the interface thread, painting, then waits as long, or for ever.
//
// This pool's jobs may wait for other threads and for Qt's pool, but never
// for a job queued to this same pool: a job that needs another one's result
// takes it back (QThreadPool::tryTake) and runs it itself when it has not
// started yet.

#include <functional>

class QThreadPool;

namespace quorva {

QThreadPool& workPool();

// Runs `job` on the work pool.
void runOnWorkPool(std::function<void()> job);

// True on one of the work pool's threads.
bool onWorkPool();

// Waits up to `milliseconds` for the work pool's jobs to end; true when none
// is left. Jobs still running then are left to end with the process.
bool waitForWorkPool(int milliseconds);

} // namespace quorva
