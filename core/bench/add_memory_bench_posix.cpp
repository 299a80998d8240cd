#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "add_memory_bench.h"
#include "hosts_history.h"
#include "sample_history.h"
#include "sample_hosts.h"
#include "temp_folder.h"

extern char** environ;

namespace torvane::bench {

namespace {

constexpr std::int64_t LargeFile = 100'000'000;

struct Peaks {
    double beforeMib;
    double afterMib;
};

// Runs the helper program on the file and reads the peaks that it prints.
Peaks AddOnceInItsOwnProcess(const std::string& hosts) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words = {TORVANE_ADD_ONCE_PATH, hosts, "abc.test", "127.0.0.1"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + words[0]);
    }
    std::string said;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            said.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long before = 0;
    long after = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(said.c_str(), "%ld %ld", &before, &after) != 2) {
        throw std::runtime_error("the add in its own process failed");
    }
    return {static_cast<double>(before) / 1024, static_cast<double>(after) / 1024};
}

// Each iteration is one process and one add, which records its change; the file is cut back to
// its size after each. The history begins one change short of the length at which its log is
// written anew, so that the first add holds the longest log there is and writes it; the
// largest of the peaks counts.
void PeakOfOneAdd(benchmark::State& state) {
    try {
        const testsupport::TempFolder folder;
        SampleHostsFileWithHistory(folder.path(), "hosts", 2 * HistoryKeepsChanges - 1);
        const std::string hosts = SampleHostsFile(folder.path(), "hosts", state.range(0));
        const std::u16string hostsPath = std::filesystem::path(hosts).u16string();
        std::uint64_t newest = NewestChange(hostsPath);
        Peaks peaks{};
        for (auto _ : state) {
            const Peaks these = AddOnceInItsOwnProcess(hosts);
            peaks = {std::max(peaks.beforeMib, these.beforeMib),
                     std::max(peaks.afterMib, these.afterMib)};
            state.PauseTiming();
            const bool recorded = NewestChange(hostsPath) == ++newest;
            CutBackSampleHostsFile(hosts, state.range(0));
            state.ResumeTiming();
            if (!recorded) {
                state.SkipWithError("the add in its own process did not record its change");
                break;
            }
        }
        state.counters["before_add_MiB"] = peaks.beforeMib;
        state.counters["peak_MiB"] = peaks.afterMib;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

void RegisterAddMemoryBenchmarks(GoalReporter& goals) {
    benchmark::RegisterBenchmark("AddMappingPeakMemory", PeakOfOneAdd)
        ->Arg(LargeFile)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    goals.AddLimitGoal("peak memory of a process that adds a new name to a 100 MB file",
                       "AddMappingPeakMemory/100000000/iterations:3", "peak_MiB", 8, "MiB");
}

}  // namespace torvane::bench
