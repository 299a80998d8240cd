#pragma once

#include <cstdint>
#include <filesystem>

namespace torvane::bench {

// A private directory under the system's temporary folder; it goes away with everything in it.
class BenchDirectory {
  public:
    BenchDirectory();
    ~BenchDirectory();
    BenchDirectory(const BenchDirectory&) = delete;
    BenchDirectory& operator=(const BenchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The line that sample hosts files are made of; every sample size is a multiple of its length.
inline constexpr char SampleHostsLine[] = "10.0.0.1\tname.test\r\n";

// Writes a hosts file of `bytes` bytes of whole mapping lines, with real data on disk, so that
// appending to it behaves as on a real hosts file of that size.
void WriteSampleHostsFile(const std::filesystem::path& file, std::uintmax_t bytes);

}  // namespace torvane::bench
