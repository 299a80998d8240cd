#include "history_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "code_page.h"
#include "file_access.h"
#include "hosts_file.h"
#include "hosts_lines.h"
#include "sample_history.h"
#include "sample_hosts.h"
#include "temp_folder.h"

namespace torvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t LargeFile = 100'000'000;

// Adds of names that the file does not hold yet, as the command line makes them.
void AddNewNames(const std::u16string& hostsPath, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = "host-" + std::to_string(i) + ".test";
        const std::string address =
            "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        if (AddIpv4OrIpv6Mapping(FromUtf8(name), FromUtf8(address), hostsPath).code !=
            OutcomeCode::Added) {
            throw std::runtime_error("an add of a new name was not made");
        }
    }
}

// Each iteration makes the list and then reads the history, in turns; the iteration's time is
// the history's, and the counter list_ms is the mean of the lists. Both leave out what the
// command line does with the result, which for the list's five million lines is the larger.
void HistoryBesideList(benchmark::State& state) {
    constexpr int Changes = 100;
    try {
        const testsupport::TempFolder folder;
        const std::string hosts = SampleHostsFile(folder.path(), "hosts", state.range(0));
        const std::u16string hostsPath = std::filesystem::path(hosts).u16string();
        AddNewNames(hostsPath, Changes);
        double listSeconds = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            const std::string list = MappingList(ReadFileContent(hostsPath));
            const auto middle = Clock::now();
            const HistoryView view = LookAtHistory(hostsPath);
            const auto end = Clock::now();
            benchmark::DoNotOptimize(list.data());
            if (view.damage || view.entries.size() != Changes || view.changedOutsideSince) {
                state.SkipWithError("the history does not hold the 100 adds");
                break;
            }
            listSeconds += std::chrono::duration<double>(middle - start).count();
            state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
        }
        if (state.iterations() > 0) {
            state.counters["list_ms"] = listSeconds * 1e3 / static_cast<double>(state.iterations());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// One iteration: the adds, each writing and recording, then the bytes of the history's folder.
void HistoryAfterAdds(benchmark::State& state) {
    constexpr int Adds = 1'000;
    try {
        const testsupport::TempFolder folder;
        const std::string hosts = SampleHostsFile(folder.path(), "hosts", state.range(0));
        const std::u16string hostsPath = std::filesystem::path(hosts).u16string();
        for (auto _ : state) {
            AddNewNames(hostsPath, Adds);
        }
        if (NewestChange(hostsPath) != Adds) {
            throw std::runtime_error("the history does not end with the last add");
        }
        state.counters["history_KiB"] = static_cast<double>(HistoryBytes(hostsPath)) / 1024;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

void RegisterHistoryBenchmarks(GoalReporter& goals) {
    benchmark::RegisterBenchmark("HistoryBesideList", HistoryBesideList)
        ->Arg(LargeFile)
        ->Iterations(10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("HistoryAfterAdds", HistoryAfterAdds)
        ->Arg(LargeFile)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    goals.AddFloorGoal("history of 100 changes to a 100 MB file vs its list",
                       "HistoryBesideList/100000000/iterations:10/manual_time", "list_ms", 1.2);
    goals.AddLimitGoal("history of a 100 MB file after 1,000 adds of new names",
                       "HistoryAfterAdds/100000000/iterations:1", "history_KiB", 1024, "KiB");
}

}  // namespace torvane::bench
