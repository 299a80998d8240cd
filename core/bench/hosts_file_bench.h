#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// AddMapping on hosts files of 1 KB, 1 MB and 100 MB, whose cost must not grow with the size,
// and ResetHostsFile with the stock text.
void RegisterHostsFileBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
