#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvane::bench {

// Which of a case's times a goal compares.
enum class Clock {
    Wall,  // elapsed time, or the time the case measured itself with manual timing
    Cpu,   // the process's processor time, less disturbed by other load on the machine
};

// Prints the usual console table and keeps every case's times per iteration, so that the
// goals can be checked once all cases have run.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    // Without colour codes, which would clutter logs and piped output.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per iteration of a case named as registered, with its argument if it has one
    // ("TestPattern/Domain/Plain/1000", "AddMapping/1KB"); empty when the case did not run.
    std::optional<double> SecondsPerIteration(const std::string& caseName, Clock clock) const;

  private:
    struct Total {
        double wallSeconds = 0;
        double cpuSeconds = 0;
        double iterations = 0;
    };
    std::map<std::string, Total> totals_;
};

}  // namespace torvane::bench
