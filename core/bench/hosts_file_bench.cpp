#include "hosts_file_bench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "bench_directory.h"
#include "hosts_constants.h"
#include "hosts_file.h"

namespace torvane::bench {

namespace {

struct HostsFileSize {
    const char* name;
    std::uintmax_t bytes;
};

constexpr std::array<HostsFileSize, 3> kHostsFileSizes{{
    {"1KB", 1'000},
    {"1MB", 1'000'000},
    {"100MB", 100'000'000},
}};

std::string AppendCaseName(const HostsFileSize& size) {
    return std::string("AddMapping/") + size.name;
}

// Each iteration times one append; the file is then cut back to its starting size, outside the
// timed part, so that every append meets a file of the same size.
void AppendMapping(benchmark::State& state, const std::filesystem::path& file,
                   std::uintmax_t startSize) {
    const std::u16string path = file.u16string();
    for (auto _ : state) {
        try {
            const auto start = std::chrono::steady_clock::now();
            const std::u16string message = AddMapping(u"abc.test", u"127.0.0.1", path);
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            if (message != MappingAddedMessage) {
                state.SkipWithError("AddMapping refused the sample mapping");
                break;
            }
            std::filesystem::resize_file(file, startSize);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

void ResetToDefault(benchmark::State& state, const std::filesystem::path& file) {
    const std::u16string path = file.u16string();
    for (auto _ : state) {
        try {
            ResetHostsFile(DefaultHostsText, path);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

}  // namespace

void RegisterHostsFileBenchmarks(const std::filesystem::path& directory) {
    for (const HostsFileSize& size : kHostsFileSizes) {
        const auto file = directory / (std::string("hosts-") + size.name);
        WriteSampleHostsFile(file, size.bytes);
        benchmark::RegisterBenchmark(AppendCaseName(size).c_str(),
                                     [file, bytes = size.bytes](benchmark::State& state) {
                                         AppendMapping(state, file, bytes);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }

    const auto resetFile = directory / "hosts-reset";
    WriteSampleHostsFile(resetFile, kHostsFileSizes.front().bytes);
    const auto reset = [resetFile](benchmark::State& state) { ResetToDefault(state, resetFile); };
    benchmark::RegisterBenchmark("ResetHostsFile/DefaultHostsText", reset)
        ->Unit(benchmark::kMicrosecond);
}

std::vector<RatioGoal> HostsFileGoals() {
    return {{"AddMapping: 100 MB vs 1 KB hosts file", AppendCaseName(kHostsFileSizes.back()),
             AppendCaseName(kHostsFileSizes.front()), 1.5, Clock::Wall}};
}

}  // namespace torvane::bench
