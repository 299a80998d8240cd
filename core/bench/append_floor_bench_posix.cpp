#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "append_floor_bench.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "temp_folder.h"

namespace torvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long TmpfsMagic = 0x01021994;
// As many entries as /etc holds on a desktop system.
constexpr int FolderEntries = 150;
constexpr std::string_view Line = "127.0.0.1\tabc.test\n";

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

void AppendAtTheFloor(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 ||
        ::write(fd, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size()) ||
        ::fdatasync(fd) != 0 || ::close(fd) != 0) {
        throw std::runtime_error("the floor append failed");
    }
}

// Each iteration makes one floor append and one add to another file beside it, in turns; the
// iteration's time is the add's, and the counter floor_us is the mean of the floor appends.
void AddBesideTheFloor(benchmark::State& state, const std::string& folder) {
    const std::string floorFile = folder + "/floor";
    const std::string hosts = folder + "/hosts";
    const std::u16string hostsPath = std::filesystem::path(hosts).u16string();
    std::ofstream(hosts) << "127.0.0.1 localhost\n";
    std::ofstream(floorFile) << "127.0.0.1 localhost\n";
    double floorSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        AppendAtTheFloor(floorFile);
        const auto middle = Clock::now();
        const std::u16string message = AddMapping(u"abc.test", u"127.0.0.1", hostsPath);
        const auto end = Clock::now();
        if (message != MappingAddedMessage) {
            state.SkipWithError("AddMapping refused the sample mapping");
            break;
        }
        floorSeconds += std::chrono::duration<double>(middle - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    if (state.iterations() > 0) {
        state.counters["floor_us"] = floorSeconds * 1e6 / static_cast<double>(state.iterations());
    }
}

void OnDiskIn150EntryFolder(benchmark::State& state) {
    try {
        const testsupport::TempFolder folder;
        for (int i = 0; i < FolderEntries - 2; ++i) {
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
        ->UseManualTime()
        ->MinTime(2.0)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("AddMappingBesideFloor/tmpfs", OnTmpfs)
        ->UseManualTime()
        ->MinTime(1.0)
        ->Unit(benchmark::kMicrosecond);
    goals.AddFloorGoal("synced add vs the floor, 150-entry folder on disk",
                       "AddMappingBesideFloor/disk-150-entries/min_time:2.000/manual_time",
                       "floor_us", 1.2);
    goals.AddFloorGoal("add vs the floor on tmpfs",
                       "AddMappingBesideFloor/tmpfs/min_time:1.000/manual_time", "floor_us", 2.0);
}

}  // namespace torvane::bench
