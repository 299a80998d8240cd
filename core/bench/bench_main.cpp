#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>

#include "add_memory_bench.h"
#include "append_floor_bench.h"
#include "goal_reporter.h"
#include "history_bench.h"
#include "hosts_file_bench.h"
#include "pattern_bench.h"
#include "set_switch_bench.h"

int main(int argc, char** argv) {
    using namespace torvane::bench;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        GoalReporter reporter;
        RegisterPatternBenchmarks(reporter);
        RegisterHostsFileBenchmarks();
        RegisterAppendFloorBenchmarks(reporter);
        RegisterAddMemoryBenchmarks(reporter);
        RegisterHistoryBenchmarks(reporter);
        RegisterSetSwitchBenchmarks(reporter);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintGoals(std::cout);
    } catch (const std::exception& e) {
        std::cerr << "torvane_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
