#include "hosts_file_bench.h"

#include <benchmark/benchmark.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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
#include "temp_folder.h"

namespace torvane::bench {

namespace {

// The line that sample hosts files are made of; every sample size is a multiple of its length.
constexpr std::string_view SampleHostsLine = "10.0.0.1\tname.test\r\n";

// Home of the sample hosts files for the whole run; it goes when the program ends.
const testsupport::TempFolder& SampleFolder() {
    static const testsupport::TempFolder folder;
    return folder;
}

// Puts the file's data on disk now, so that writing back a hundred megabytes in the background
// does not slow down the appends being timed.
void FlushToDisk(const std::string& file) {
#ifndef _WIN32
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)file;
#endif
}

// A hosts file of exactly `bytes` bytes of whole mapping lines, with real data on disk, so that
// appending to it behaves as on a real hosts file of that size.
std::string SampleHostsFile(std::int64_t bytes) {
    const std::string file = SampleFolder().File("hosts-" + std::to_string(bytes));
    const auto size = static_cast<std::uintmax_t>(bytes);
    if (std::filesystem::exists(file) && std::filesystem::file_size(file) == size) {
        return file;
    }
    if (size % SampleHostsLine.size() != 0) {
        throw std::invalid_argument("sample hosts size is not a whole number of lines");
    }
    // Written a megabyte at a time: a 100 MB file takes a fraction of a second.
    std::string chunk;
    for (int i = 0; i < 50'000; ++i) {
        chunk += SampleHostsLine;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (std::uintmax_t left = size; left > 0;) {
        const std::uintmax_t part = std::min<std::uintmax_t>(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
    FlushToDisk(file);
    return file;
}

// Each iteration times one append; the file is then cut back to its starting size, outside the
// timed part, so that every append meets a file of exactly the size under test.
void AppendMapping(benchmark::State& state) {
    try {
        const std::string file = SampleHostsFile(state.range(0));
        const std::u16string path = std::filesystem::path(file).u16string();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const std::u16string message = AddMapping(u"abc.test", u"127.0.0.1", path);
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            if (message != MappingAddedMessage) {
                state.SkipWithError("AddMapping refused the sample mapping");
                break;
            }
            std::filesystem::resize_file(file, static_cast<std::uintmax_t>(state.range(0)));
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

void RegisterHostsFileBenchmarks(GoalReporter& goals) {
    benchmark::RegisterBenchmark("AddMapping", AppendMapping)
        ->Arg(1'000)
        ->Arg(1'000'000)
        ->Arg(100'000'000)
        ->Complexity(benchmark::o1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    goals.AddRatioGoal("append: 100 MB vs 1 KB", "AddMapping/100000000/manual_time",
                       "AddMapping/1000/manual_time", 1.5, GoalReporter::Clock::Wall);

    benchmark::RegisterBenchmark("ResetHostsFile/StockHostsText", ResetToStock)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace torvane::bench
