#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// TestPattern on both patterns, by input length and shape; the time grows linearly at worst.
void RegisterPatternBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
