#include "set_switch_bench.h"

namespace torvane::bench {

// The floor and the peak are measured with POSIX calls (fdatasync, posix_spawn); Windows has no
// such runs.
void RegisterSetSwitchBenchmarks(GoalReporter&) {}

}  // namespace torvane::bench
