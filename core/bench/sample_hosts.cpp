/*
 * Makes hosts files of an exact size from one repeated line and brings them back to that size
 * after an add. Both ways of writing end in the same order: close, check the stream, then flush to
 * disk. A failed write so throws before a caller can time anything on the file.
 */
#include "sample_hosts.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace torvane::bench {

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

std::string SampleHostsFile(const std::string& folder, std::string_view name, std::int64_t bytes) {
    const std::string file = (std::filesystem::path(folder) / name).string();
    const auto size = static_cast<std::uintmax_t>(bytes);
    if (std::filesystem::exists(file) && std::filesystem::file_size(file) == size) {
        return file;
    }
    // A line is 20 bytes, so 1,000 bytes are 50 lines, while 1,010 would end inside a line and
    // throws.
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
    // Closing writes out what the stream still buffers, so the check has to come after it to see a
    // failure there.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
    FlushToDisk(file);
    return file;
}

void CutBackSampleHostsFile(const std::string& file, std::int64_t bytes) {
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(bytes));
    // The last digit of the first line's address.
    constexpr std::streamoff Digit = 7;
    static_assert(SampleHostsLine.substr(Digit, 2) == "1\t");
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    char digit = 0;
    io.seekg(Digit);
    io.get(digit);
    // A file stream needs a repositioning between a read and a write, and the read has moved past
    // the digit.
    io.seekp(Digit);
    io.put(digit == '1' ? '2' : '1');
    io.close();
    if (!io) {
        throw std::runtime_error("cannot cut back " + file);
    }
    FlushToDisk(file);
}

}  // namespace torvane::bench
