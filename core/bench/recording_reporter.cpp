#include "recording_reporter.h"

namespace torvane::bench {

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregates of repeated runs would count the same time twice.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
            continue;
        }
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) {
            name += "/" + run.run_name.args;
        }
        Total& total = totals_[name];
        // With manual timing this is the time the case measured itself.
        total.wallSeconds += run.real_accumulated_time;
        total.cpuSeconds += run.cpu_accumulated_time;
        total.iterations += static_cast<double>(run.iterations);
    }
}

std::optional<double> RecordingReporter::SecondsPerIteration(const std::string& caseName,
                                                             Clock clock) const {
    const auto found = totals_.find(caseName);
    if (found == totals_.end()) {
        return std::nullopt;
    }
    const Total& total = found->second;
    return (clock == Clock::Wall ? total.wallSeconds : total.cpuSeconds) / total.iterations;
}

}  // namespace torvane::bench
