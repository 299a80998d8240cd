#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "recording_reporter.h"

namespace torvane::bench {

// A speed goal: the slow case may take at most maxRatio times as long as the fast case.
struct RatioGoal {
    std::string title;
    std::string slowCase;
    std::string fastCase;
    double maxRatio;
    Clock clock;
};

// Prints each goal's measured ratio and whether it was met. Figures only: a missed goal does
// not change the exit status.
void PrintGoalSummary(const std::vector<RatioGoal>& goals, const RecordingReporter& reporter,
                      std::ostream& out);

}  // namespace torvane::bench
