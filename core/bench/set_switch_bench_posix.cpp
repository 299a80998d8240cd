/*
 * Measures what switching a set costs, in time and in memory. The timed case alternates bare file
 * replacements with real switches in this process and reports both, so that a goal can compare
 * them. The memory case starts a helper program for each switch and reads two numbers from its
 * output through a pipe, since a process's peak covers everything it did before. Helpers throw on
 * any failure, and each case turns that into a skipped run with an error. Registration at the end
 * ties the cases to goals by their full names.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts_file.h"
#include "sample_sets.h"
#include "set_switch_bench.h"
#include "temp_folder.h"

// POSIX leaves it to the program to declare this; the helper process is given the same environment
// through it.
extern char** environ;

namespace torvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

// As many entries as /etc holds on a desktop system.
constexpr int FolderEntries = 150;
// The lines beside the set: a hosts file as most machines have it, and one far larger than any.
constexpr std::int64_t SmallFile = 1'000;
constexpr std::int64_t MiddleFile = 10'000'000;
// Ten times the middle file, so a peak that grew with the file would show as a ratio well above 1.
constexpr std::int64_t LargeFile = 100'000'000;

// One read may return fewer bytes than asked for, so it goes on until all have come. An end of
// file before that counts as a failure, since the size was taken from the open file.
void ReadAll(int fd, char* into, std::size_t size, const std::string& path) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n <= 0) {
            throw std::runtime_error("the floor failed to read " + path);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Goes on after a partial write from where it stopped; a write that takes nothing throws, so the
// loop cannot spin.
void WriteAll(int fd, const char* from, std::size_t size, const std::string& path) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, from + done, size - done);
        if (n <= 0) {
            throw std::runtime_error("the floor failed to write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
}

// The least that one whole replacement of the file must do: read it into memory, write it to a
// new file beside it, put that on disk and rename it over the old one. The memory is new at
// each call, as it is for a change: a process holds the content that it read.
void ReplaceAtTheFloor(const std::string& path) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        throw std::runtime_error("the floor failed to open " + path);
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Left uninitialized, because zeroing up to 100 MB that is overwritten at once would add to
    // the floor's time.
    const auto content = std::make_unique_for_overwrite<char[]>(size);
    ReadAll(in, content.get(), size, path);
    ::close(in);
    const std::string beside = path + ".new";
    const int out = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        throw std::runtime_error("the floor failed to create " + beside);
    }
    WriteAll(out, content.get(), size, beside);
    // The data goes to disk before the rename, so the path never names a file whose content is not
    // there yet. The calls stop at the first failure, which leaves the old file in place.
    if (::fdatasync(out) != 0 || ::close(out) != 0 || ::rename(beside.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("the floor failed to replace " + path);
    }
}

// Makes one switch and insists on the outcome that belongs to the verb. A switch that was refused
// or had nothing to do would otherwise be timed as if it had done the work.
void Switch(const std::u16string& hostsPath, SetVerb verb) {
    const OutcomeCode expected =
        verb == SetVerb::On ? OutcomeCode::SwitchedOn : OutcomeCode::SwitchedOff;
    SetCommand command;
    command.verb = verb;
    command.set = SampleSet;
    if (ChangeSets(command, hostsPath).code != expected) {
        throw std::runtime_error("the sample set was not switched");
    }
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Each iteration makes a floor replacement, switches the set on, makes another floor
// replacement and switches the set off, of two files of the same content; the iteration's
// time is the two switches', the counter floor_us the two floor replacements', and on_us and
// off_us each switch's, all means of the iterations.
void SwitchBesideTheFloor(benchmark::State& state) {
    try {
        const testsupport::TempFolder folder;
        // 147 fillers and the two sample files make 149 entries, which leaves one to reach
        // FolderEntries.
        for (int i = 0; i < FolderEntries - 3; ++i) {
            std::ofstream(folder.File("entry-" + std::to_string(i))) << "x";
        }
        const std::string floorFile =
            SampleHostsFileWithSet(folder.path(), "floor", state.range(0));
        const std::string hosts = SampleHostsFileWithSet(folder.path(), "hosts", state.range(0));
        const std::u16string hostsPath = std::filesystem::path(hosts).u16string();
        double floorSeconds = 0;
        double onSeconds = 0;
        double offSeconds = 0;
        for (auto _ : state) {
            // Each time stamp ends one step and begins the next, so the four steps follow each
            // other without a gap.
            const auto start = Clock::now();
            ReplaceAtTheFloor(floorFile);
            const auto floorDone = Clock::now();
            Switch(hostsPath, SetVerb::On);
            const auto onDone = Clock::now();
            ReplaceAtTheFloor(floorFile);
            const auto secondFloorDone = Clock::now();
            Switch(hostsPath, SetVerb::Off);
            const auto offDone = Clock::now();
            // With floors of 100 and 110 µs and switches of 130 and 140 µs, floor_us gains 210 and
            // the iteration's time is 270: two replacements against two switches, a ratio of about
            // 1.29.
            floorSeconds += Seconds(floorDone - start) + Seconds(secondFloorDone - onDone);
            onSeconds += Seconds(onDone - floorDone);
            offSeconds += Seconds(offDone - secondFloorDone);
            state.SetIterationTime(Seconds(onDone - floorDone) +
                                   Seconds(offDone - secondFloorDone));
        }
        // Each iteration ends with the set off, and the floor file is only ever replaced by its
        // own content, so the two must still be equal byte for byte.
        if (testsupport::ReadBytes(hosts) != testsupport::ReadBytes(floorFile)) {
            throw std::runtime_error("switching the set on and off did not give the file back");
        }
        if (state.iterations() > 0) {
            const auto iterations = static_cast<double>(state.iterations());
            state.counters["floor_us"] = floorSeconds * 1e6 / iterations;
            state.counters["on_us"] = onSeconds * 1e6 / iterations;
            state.counters["off_us"] = offSeconds * 1e6 / iterations;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// What one helper process reported, in MiB: its peak before the switch and after it. A peak does
// not fall, so the second includes what the process needed just to start.
struct Peaks {
    double beforeMib;
    double afterMib;
};

// Runs the helper program on the file and reads the peaks that it prints.
Peaks SwitchInItsOwnProcess(const std::string& hosts, const char* to) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end is closed
    // because only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words = {TORVANE_SWITCH_ONCE_PATH, hosts, std::string(SampleSet), to};
    // These pointers lead into the strings of words, which therefore must stay unchanged until the
    // process is started. The list has to end with a null pointer.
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
    // Read to the end before waiting, so that a child with much to say cannot block on a full
    // pipe. The end is seen only because the parent has closed its own write end above.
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
    // Waiting also collects the ended child, and a signal that interrupts the wait only repeats
    // it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long before = 0;
    long after = 0;
    // The helper exits with 0 only after a switch that succeeded, and then prints two numbers in
    // KiB: "2048 10240" becomes 2 and 10 MiB.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(said.c_str(), "%ld %ld", &before, &after) != 2) {
        throw std::runtime_error("the switch in its own process failed");
    }
    return {static_cast<double>(before) / 1024, static_cast<double>(after) / 1024};
}

// Each iteration is two processes: one switches the set on, the next off again.
void PeakOfOneSwitch(benchmark::State& state) {
    try {
        const testsupport::TempFolder folder;
        const std::string hosts = SampleHostsFileWithSet(folder.path(), "hosts", state.range(0));
        Peaks on{};
        Peaks off{};
        for (auto _ : state) {
            // Each round overwrites the last, so the counters below show the final round and not a
            // mean.
            on = SwitchInItsOwnProcess(hosts, "on");
            off = SwitchInItsOwnProcess(hosts, "off");
        }
        state.counters["file_MiB"] =
            static_cast<double>(std::filesystem::file_size(hosts)) / (1024 * 1024);
        // Taken from the switch on alone; the start of the switch off is not reported.
        state.counters["before_MiB"] = on.beforeMib;
        state.counters["peak_on_MiB"] = on.afterMib;
        state.counters["peak_off_MiB"] = off.afterMib;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

// The goals find their runs by the names that the benchmark library builds from the argument and
// the settings, such as /1000/min_time:2.000/manual_time. Changing an argument, the minimum time
// or the iteration count here means changing the goals' names with it.
void RegisterSetSwitchBenchmarks(GoalReporter& goals) {
    benchmark::RegisterBenchmark("SetSwitchBesideFloor/disk-150-entries", SwitchBesideTheFloor)
        ->Arg(SmallFile)
        ->Arg(LargeFile)
        ->UseManualTime()
        ->MinTime(2.0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SetSwitchPeakMemory", PeakOfOneSwitch)
        ->Arg(MiddleFile)
        ->Arg(LargeFile)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    goals.AddFloorGoal("switch of a 100-name set on and off, 1 KB beside it, vs the floor",
                       "SetSwitchBesideFloor/disk-150-entries/1000/min_time:2.000/manual_time",
                       "floor_us", 1.2);
    goals.AddFloorGoal("switch of a 100-name set on and off, 100 MB beside it, vs the floor",
                       "SetSwitchBesideFloor/disk-150-entries/100000000/min_time:2.000/manual_time",
                       "floor_us", 1.2);
    goals.AddCounterRatioGoal("peak memory of a switch on, 100 MB file vs 10 MB file",
                              "SetSwitchPeakMemory/100000000/iterations:3",
                              "SetSwitchPeakMemory/10000000/iterations:3", "peak_on_MiB", 1.1);
    goals.AddCounterRatioGoal("peak memory of a switch off, 100 MB file vs 10 MB file",
                              "SetSwitchPeakMemory/100000000/iterations:3",
                              "SetSwitchPeakMemory/10000000/iterations:3", "peak_off_MiB", 1.1);
}

}  // namespace torvane::bench
