#include "append_floor_bench.h"

namespace torvane::bench {

// The floor is measured with the POSIX calls that the Linux writer makes; Windows has no such
// comparison.
void RegisterAppendFloorBenchmarks(GoalReporter&) {}

}  // namespace torvane::bench
