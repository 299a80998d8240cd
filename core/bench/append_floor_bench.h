#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// AddMapping against the least that an append must do (open for appending, lock, one write,
// a data sync, close), the two interleaved in one run so that the machine's load weighs on
// both alike: on the disk in a folder as full as /etc, and on a tmpfs, where the sync costs
// nothing and every other call shows.
void RegisterAppendFloorBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
