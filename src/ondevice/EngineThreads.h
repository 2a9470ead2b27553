#pragma once

namespace quorva {

// How many threads an on-device engine computes with when it is not told: the
// cores this thread may run on (a CPU set given with taskset or by a
// container), at most eight. The engines' threads spin while they wait for
// each other, so more threads than cores make every pass slower, not faster;
// the machine's whole core count ignores the CPU set.
int engineThreadCount();

} // namespace quorva
