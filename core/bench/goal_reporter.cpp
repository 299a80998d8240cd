#include "goal_reporter.h"

#include <iomanip>
#include <utility>

namespace torvane::bench {

void GoalReporter::AddRatioGoal(std::string title, std::string slowRun, std::string fastRun,
                                double maxRatio, Clock clock) {
    goals_.push_back({std::move(title), std::move(slowRun), std::move(fastRun), maxRatio, clock});
}

void GoalReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Only plain runs: the big-O and RMS rows are fits, not times.
        if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
            times_[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }
}

void GoalReporter::PrintGoals(std::ostream& out) const {
    out << "\nSpeed goals\n";
    for (const RatioGoal& goal : goals_) {
        out << "  " << goal.title << ", ";
        const auto slow = times_.find(goal.slowRun);
        const auto fast = times_.find(goal.fastRun);
        if (slow == times_.end() || fast == times_.end()) {
            out << "not measured\n";
            continue;
        }
        const auto pick = [&goal](const Times& t) {
            return goal.clock == Clock::Wall ? t.wall : t.cpu;
        };
        const double ratio = pick(slow->second) / pick(fast->second);
        out << "ratio " << std::fixed << std::setprecision(2) << ratio << std::defaultfloat
            << std::setprecision(6) << ", goal ≤ " << goal.maxRatio << " ("
            << (goal.clock == Clock::Wall ? "wall" : "CPU")
            << " time): " << (ratio <= goal.maxRatio ? "met" : "MISSED") << '\n';
    }
}

}  // namespace torvane::bench
