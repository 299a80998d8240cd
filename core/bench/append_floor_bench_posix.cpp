#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "append_floor_bench.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "sample_history.h"
#include "sample_hosts.h"
#include "temp_folder.h"

namespace torvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long TmpfsMagic = 0x01021994;
// As many entries as /etc holds on a desktop system.
constexpr int FolderEntries = 150;
constexpr std::string_view Line = "127.0.0.1\tabc.test\n";
// A hosts file as most machines have it, and one far larger than any.
constexpr std::int64_t SmallFile = 1'000;
constexpr std::int64_t LargeFile = 100'000'000;

// A folder of the benchmark's own on a tmpfs (/dev/shm), removed when the object goes.
class TmpfsFolder {
  public:
    TmpfsFolder() {
        struct statfs fs {};
        if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TmpfsMagic) {
            throw std::runtime_error("/dev/shm is not a tmpfs");
        }
        char name[] = "/dev/shm/torvane-bench-XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            throw std::runtime_error("cannot make a folder in /dev/shm");
        }
        path_ = name;
    }
    ~TmpfsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TmpfsFolder(const TmpfsFolder&) = delete;
    TmpfsFolder& operator=(const TmpfsFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The pieces in which the floor reads the file; the buffer is the program's for its whole run.
constexpr std::size_t FloorPiece = 1 << 20;
// What stands for a change's record: a little more than one frame of the history's log.
constexpr std::size_t RecordBytes = 300;

// The least that an add with its record must do: open, lock, read the file as a stream of
// pieces and search each for the domain; append the record to another file, sync it, close it;
// write the line, sync, close. Its memory does not grow with the file.
void AddAtTheFloor(const std::string& path, const std::string& log) {
    static const auto buffer = std::make_unique_for_overwrite<char[]>(FloorPiece);
    static const std::string record(RecordBytes, 'r');
    constexpr std::string_view Domain = "abc.test";
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        throw std::runtime_error("the floor add failed to open " + path);
    }
    for (off_t done = 0;;) {
        const ssize_t n = ::pread(fd, buffer.get(), FloorPiece, done);
        if (n < 0) {
            throw std::runtime_error("the floor add failed to read " + path);
        }
        if (n == 0) {
            break;
        }
        benchmark::DoNotOptimize(
            ::memmem(buffer.get(), static_cast<std::size_t>(n), Domain.data(), Domain.size()));
        done += n;
    }
    const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (logFd < 0 ||
        ::write(logFd, record.data(), record.size()) != static_cast<ssize_t>(RecordBytes) ||
        ::fdatasync(logFd) != 0 || ::close(logFd) != 0) {
        throw std::runtime_error("the floor add failed to append to " + log);
    }
    if (::write(fd, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size()) ||
        ::fdatasync(fd) != 0 || ::close(fd) != 0) {
        throw std::runtime_error("the floor add failed to write " + path);
    }
}

// Each iteration makes one floor add and one add to another file of the same size beside it, in
// turns; the iteration's time is the add's, and the counter floor_us is the mean of the floor
// adds. Both files are cut back to their size after each turn, outside the times, and each add
// must have recorded its change as one record appended to the history (sample_hosts.h).
void AddBesideTheFloor(benchmark::State& state, const std::string& folder) {
    const auto bytes = state.range(0);
    // The history that long use leaves: the HistoryKeepsChanges changes that the log holds
    // right after it was last written anew, which it is at twice as many. The timed adds so
    // meet a log of the usual length, and the one add in HistoryKeepsChanges that writes it
    // anew pays for that in its own time: a run of thousands of adds (at 1 KB) carries the cost
    // amortized, as a user's adds do. A run of 100 MB adds, some hundred, may meet none; one
    // costs less than a tenth of such an add, under a thousandth amortized.
    SampleHostsFileWithHistory(folder, "hosts", HistoryKeepsChanges);
    const std::string floorFile = SampleHostsFile(folder, "floor", bytes);
    const std::string floorLog = (std::filesystem::path(folder) / "floor-log").string();
    const std::string hosts = SampleHostsFile(folder, "hosts", bytes);
    const std::u16string hostsPath = std::filesystem::path(hosts).u16string();
    std::uint64_t newest = NewestChange(hostsPath);
    double floorSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        AddAtTheFloor(floorFile, floorLog);
        const auto middle = Clock::now();
        const std::u16string message = AddMapping(u"abc.test", u"127.0.0.1", hostsPath);
        const auto end = Clock::now();
        // A note after the message would say that the history was set aside or not kept.
        if (message != MappingAddedMessage() || NewestChange(hostsPath) != ++newest) {
            state.SkipWithError("AddMapping did not add the sample mapping with one record");
            break;
        }
        floorSeconds += std::chrono::duration<double>(middle - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
        CutBackSampleHostsFile(floorFile, bytes);
        CutBackSampleHostsFile(hosts, bytes);
    }
    if (state.iterations() > 0) {
        state.counters["floor_us"] = floorSeconds * 1e6 / static_cast<double>(state.iterations());
    }
}

void OnDiskIn150EntryFolder(benchmark::State& state) {
    try {
        const testsupport::TempFolder folder;
        // Beside them: the two files, the floor's log and the history.
        for (int i = 0; i < FolderEntries - 4; ++i) {
            std::ofstream(folder.File("entry-" + std::to_string(i))) << "x";
        }
        AddBesideTheFloor(state, folder.path());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void OnTmpfs(benchmark::State& state) {
    try {
        const TmpfsFolder folder;
        AddBesideTheFloor(state, folder.path());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

void RegisterAppendFloorBenchmarks(GoalReporter& goals) {
    benchmark::RegisterBenchmark("AddMappingBesideFloor/disk-150-entries", OnDiskIn150EntryFolder)
        ->Arg(SmallFile)
        ->Arg(LargeFile)
        ->UseManualTime()
        ->MinTime(2.0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("AddMappingBesideFloor/tmpfs", OnTmpfs)
        ->Arg(SmallFile)
        ->UseManualTime()
        ->MinTime(1.0)
        ->Unit(benchmark::kMicrosecond);
    goals.AddFloorGoal(
        "synced add with its record of a 1 KB file vs the floor, 150-entry folder on disk",
        "AddMappingBesideFloor/disk-150-entries/1000/min_time:2.000/manual_time", "floor_us", 1.2);
    goals.AddFloorGoal("add with its record of a 1 KB file vs the floor on tmpfs",
                       "AddMappingBesideFloor/tmpfs/1000/min_time:1.000/manual_time", "floor_us",
                       1.6);
    goals.AddFloorGoal(
        "synced add with its record of a 100 MB file vs the floor on disk",
        "AddMappingBesideFloor/disk-150-entries/100000000/min_time:2.000/manual_time", "floor_us",
        1.2);
}

}  // namespace torvane::bench
