#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "bench_directory.h"
#include "goal_summary.h"
#include "hosts_file_bench.h"
#include "pattern_bench.h"
#include "recording_reporter.h"

int main(int argc, char** argv) {
    using namespace torvane::bench;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        // The sample hosts files live here and go away with it, also after a failed case.
        BenchDirectory directory;
        std::cerr << "Sample hosts files in " << directory.Path().string() << '\n';
        RegisterPatternBenchmarks();
        RegisterHostsFileBenchmarks(directory.Path());

        RecordingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);

        std::vector<RatioGoal> goals = PatternGoals();
        for (RatioGoal& goal : HostsFileGoals()) {
            goals.push_back(std::move(goal));
        }
        PrintGoalSummary(goals, reporter, std::cout);
    } catch (const std::exception& e) {
        std::cerr << "torvane_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
