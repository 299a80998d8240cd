#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// The peak memory of a whole process that makes one add of a new name to a 100 MB hosts file:
// an add reads the file as a stream, so that it does not grow with the file.
void RegisterAddMemoryBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
