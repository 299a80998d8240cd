#pragma once

#include <vector>

#include "goal_summary.h"

namespace torvane::bench {

// TestPattern with both patterns on plain and adversarial inputs of 10, 1,000 and
// 1,000,000 characters.
void RegisterPatternBenchmarks();

// For each pattern and input shape: 1,000,000 characters within 2,000 times the cost of 1,000,
// that is, no worse than linear growth. Compared on processor time: matching is pure
// computation, and elapsed time at this length suffers from other load on the machine.
std::vector<RatioGoal> PatternGoals();

}  // namespace torvane::bench
