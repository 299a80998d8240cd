#include "goal_summary.h"

#include <iomanip>

namespace torvane::bench {

void PrintGoalSummary(const std::vector<RatioGoal>& goals, const RecordingReporter& reporter,
                      std::ostream& out) {
    out << "\nSpeed goals\n";
    for (const RatioGoal& goal : goals) {
        out << "  " << std::left << std::setw(58) << goal.title << std::right;
        const auto slow = reporter.SecondsPerIteration(goal.slowCase, goal.clock);
        const auto fast = reporter.SecondsPerIteration(goal.fastCase, goal.clock);
        if (!slow || !fast || *fast <= 0) {
            out << "not measured\n";
            continue;
        }
        const double ratio = *slow / *fast;
        out << "ratio " << std::fixed << std::setprecision(2) << std::setw(9) << ratio;
        out << std::defaultfloat << std::setprecision(6) << " (limit " << goal.maxRatio << ", "
            << (goal.clock == Clock::Wall ? "wall" : "CPU") << " time)  "
            << (ratio <= goal.maxRatio ? "goal met" : "goal MISSED") << '\n';
    }
}

}  // namespace torvane::bench
