#include "goal_reporter.h"

#include <iomanip>
#include <utility>

namespace torvane::bench {

namespace {

// Whether the run was measured to its end: Google Benchmark 1.8 replaced the run's
// `error_occurred` with `skipped` (Debian 12 ships 1.7, Debian 13 1.9).
template <typename BenchmarkRun>
bool Completed(const BenchmarkRun& run) {
    if constexpr (requires { run.skipped; }) {
        return !static_cast<bool>(run.skipped);
    } else {
        return !run.error_occurred;
    }
}

}  // namespace

void GoalReporter::AddRatioGoal(std::string title, std::string slowRun, std::string fastRun,
                                double maxRatio, Clock clock) {
    goals_.push_back({std::move(title), std::move(slowRun), std::move(fastRun), maxRatio, clock});
}

void GoalReporter::AddFloorGoal(std::string title, std::string run, std::string counter,
                                double maxRatio) {
    floorGoals_.push_back({std::move(title), std::move(run), std::move(counter), maxRatio});
}

void GoalReporter::AddLimitGoal(std::string title, std::string run, std::string counter,
                                double limit, std::string unit) {
    limitGoals_.push_back(
        {std::move(title), std::move(run), std::move(counter), limit, std::move(unit)});
}

void GoalReporter::AddCounterRatioGoal(std::string title, std::string largeRun,
                                       std::string smallRun, std::string counter, double maxRatio) {
    counterRatioGoals_.push_back(
        {std::move(title), std::move(largeRun), std::move(smallRun), std::move(counter), maxRatio});
}

void GoalReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Only plain runs: the big-O and RMS rows are fits, not times.
        if (run.run_type == Run::RT_Iteration && Completed(run)) {
            Times& times = times_[run.benchmark_name()];
            times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), {}};
            for (const auto& [name, counter] : run.counters) {
                times.counters[name] = counter.value;
            }
        }
    }
}

void GoalReporter::PrintGoals(std::ostream& out) const {
    out << "\nSpeed and memory goals\n";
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
        PrintVerdict(out, pick(slow->second) / pick(fast->second), goal.maxRatio,
                     goal.clock == Clock::Wall ? "wall" : "CPU");
    }
    for (const FloorGoal& goal : floorGoals_) {
        out << "  " << goal.title << ", ";
        const auto run = times_.find(goal.run);
        if (run == times_.end() || !run->second.counters.contains(goal.counter)) {
            out << "not measured\n";
            continue;
        }
        PrintVerdict(out, run->second.wall / run->second.counters.at(goal.counter), goal.maxRatio,
                     "wall");
    }
    for (const LimitGoal& goal : limitGoals_) {
        out << "  " << goal.title << ", ";
        const auto run = times_.find(goal.run);
        if (run == times_.end() || !run->second.counters.contains(goal.counter)) {
            out << "not measured\n";
            continue;
        }
        const double value = run->second.counters.at(goal.counter);
        out << std::fixed << std::setprecision(1) << value << ' ' << goal.unit << std::defaultfloat
            << std::setprecision(6) << ", goal ≤ " << goal.limit << ' ' << goal.unit << ": "
            << (value <= goal.limit ? "met" : "MISSED") << '\n';
    }
    for (const CounterRatioGoal& goal : counterRatioGoals_) {
        out << "  " << goal.title << ", ";
        const auto large = times_.find(goal.largeRun);
        const auto small = times_.find(goal.smallRun);
        if (large == times_.end() || small == times_.end() ||
            !large->second.counters.contains(goal.counter) ||
            !small->second.counters.contains(goal.counter)) {
            out << "not measured\n";
            continue;
        }
        const double largeValue = large->second.counters.at(goal.counter);
        const double smallValue = small->second.counters.at(goal.counter);
        const double ratio = largeValue / smallValue;
        out << std::fixed << std::setprecision(1) << largeValue << " against " << smallValue
            << ": ratio " << std::setprecision(2) << ratio << std::defaultfloat
            << std::setprecision(6) << ", goal ≤ " << goal.maxRatio << ": "
            << (ratio <= goal.maxRatio ? "met" : "MISSED") << '\n';
    }
}

void GoalReporter::PrintVerdict(std::ostream& out, double ratio, double maxRatio,
                                const char* clock) {
    out << "ratio " << std::fixed << std::setprecision(2) << ratio << std::defaultfloat
        << std::setprecision(6) << ", goal ≤ " << maxRatio << " (" << clock
        << " time): " << (ratio <= maxRatio ? "met" : "MISSED") << '\n';
}

}  // namespace torvane::bench
