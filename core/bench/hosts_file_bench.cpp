#include "hosts_file_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hosts_constants.h"
#include "hosts_file.h"
#include "sample_hosts.h"
#include "temp_folder.h"

namespace torvane::bench {

namespace {

// Home of the sample hosts files for the whole run; it goes when the program ends.
const testsupport::TempFolder& SampleFolder() {
    static const testsupport::TempFolder folder;
    return folder;
}

std::string SampleHostsFile(std::int64_t bytes) {
    return bench::SampleHostsFile(SampleFolder().path(), "hosts-" + std::to_string(bytes), bytes);
}

// Each iteration times one append with its record; the file is then cut back to its starting
// size, outside the timed part, so that every append meets a file of exactly the size under
// test and records one change (CutBackSampleHostsFile).
void AppendMapping(benchmark::State& state) {
    try {
        const std::string file = SampleHostsFile(state.range(0));
        const std::u16string path = std::filesystem::path(file).u16string();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const std::u16string message = AddMapping(u"abc.test", u"127.0.0.1", path);
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            if (message != MappingAddedMessage()) {
                state.SkipWithError("AddMapping refused the sample mapping");
                break;
            }
            CutBackSampleHostsFile(file, state.range(0));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.SetComplexityN(state.range(0));
}

void ResetToStock(benchmark::State& state) {
    try {
        const std::u16string path = std::filesystem::path(SampleHostsFile(1'000)).u16string();
        const std::u16string stock = StockHostsText();
        for (auto _ : state) {
            ResetHostsFile(stock, path);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

void RegisterHostsFileBenchmarks() {
    benchmark::RegisterBenchmark("AddMapping", AppendMapping)
        ->Arg(1'000)
        ->Arg(1'000'000)
        ->Arg(100'000'000)
        ->Complexity(benchmark::oN)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);

    benchmark::RegisterBenchmark("ResetHostsFile/StockHostsText", ResetToStock)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace torvane::bench
