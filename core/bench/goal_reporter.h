#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace torvane::bench {

// The library's console report, followed by one line per speed or memory goal: how much
// slower the large case ran than the small one, or a counter against its limit, and whether
// that stays within the goal. The times are the library's own per-iteration figures.
class GoalReporter : public benchmark::ConsoleReporter {
  public:
    enum class Clock { Wall, Cpu };

    // Plain text, so that the figures read the same in a terminal, a pipe or a CI log.
    GoalReporter() : ConsoleReporter(OO_Tabular) {}

    void AddRatioGoal(std::string title, std::string slowRun, std::string fastRun, double maxRatio,
                      Clock clock);
    // The run's wall time per iteration against a counter of the same run that holds the
    // time of what it is compared with, in the run's own time unit.
    void AddFloorGoal(std::string title, std::string run, std::string counter, double maxRatio);
    // A counter of the run against a fixed limit, in the counter's unit.
    void AddLimitGoal(std::string title, std::string run, std::string counter, double limit,
                      std::string unit);
    // A counter of one run against the same counter of another, such as the peak memory at two
    // sizes of the file: how much it grows.
    void AddCounterRatioGoal(std::string title, std::string largeRun, std::string smallRun,
                             std::string counter, double maxRatio);
    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintGoals(std::ostream& out) const;

  private:
    struct RatioGoal {
        std::string title;
        std::string slowRun;
        std::string fastRun;
        double maxRatio;
        Clock clock;
    };
    struct FloorGoal {
        std::string title;
        std::string run;
        std::string counter;
        double maxRatio;
    };
    struct LimitGoal {
        std::string title;
        std::string run;
        std::string counter;
        double limit;
        std::string unit;
    };
    struct CounterRatioGoal {
        std::string title;
        std::string largeRun;
        std::string smallRun;
        std::string counter;
        double maxRatio;
    };
    struct Times {
        double wall;
        double cpu;
        std::map<std::string, double> counters;
    };

    static void PrintVerdict(std::ostream& out, double ratio, double maxRatio, const char* clock);

    std::vector<RatioGoal> goals_;
    std::vector<FloorGoal> floorGoals_;
    std::vector<LimitGoal> limitGoals_;
    std::vector<CounterRatioGoal> counterRatioGoals_;
    std::map<std::string, Times> times_;
};

}  // namespace torvane::bench
