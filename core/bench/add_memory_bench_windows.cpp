#include "add_memory_bench.h"

namespace torvane::bench {

// The peak is read with the POSIX calls getrusage and posix_spawn; Windows has no such run.
void RegisterAddMemoryBenchmarks(GoalReporter&) {}

}  // namespace torvane::bench
