#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// The peak memory of a whole process that makes one add of a new name to a 100 MB hosts file
// and records it in the file's history: an add reads the file as a stream, and the history's
// log is bounded, so that neither grows with the file.
void RegisterAddMemoryBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
