#include "bench_directory.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace torvane::bench {

BenchDirectory::BenchDirectory() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("torvane-bench-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

BenchDirectory::~BenchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Puts the file's data on disk now, so that writing back a hundred megabytes in the background
// does not slow down the appends being timed.
void FlushToDisk(const std::filesystem::path& file) {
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

}  // namespace

void WriteSampleHostsFile(const std::filesystem::path& file, std::uintmax_t bytes) {
    const std::string_view line = SampleHostsLine;
    if (bytes % line.size() != 0) {
        throw std::invalid_argument("sample hosts size is not a whole number of lines");
    }
    // Written a megabyte at a time: a 100 MB file takes a fraction of a second.
    constexpr std::uintmax_t kChunkLines = 50'000;
    std::string chunk;
    chunk.reserve(kChunkLines * line.size());
    for (std::uintmax_t i = 0; i < kChunkLines; ++i) {
        chunk += line;
    }

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (std::uintmax_t left = bytes; left > 0;) {
        const std::uintmax_t part = std::min<std::uintmax_t>(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    FlushToDisk(file);
}

}  // namespace torvane::bench
