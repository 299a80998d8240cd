#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// What the history costs beside a 100 MB hosts file: the history of its last 100 changes read
// as `torvane-hosts history` reads it, against the file's mappings as `torvane-hosts list`
// makes them, the two interleaved in one run; and the bytes that the history holds after 1,000
// adds of new names.
void RegisterHistoryBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
