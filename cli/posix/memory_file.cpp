#include "memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvane {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads to the end from the current position, keeping at most MaxChildOutputBytes.
std::string ReadBounded(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        const auto kept = std::min(static_cast<std::size_t>(n), MaxChildOutputBytes - bytes.size());
        bytes.append(buffer, kept);
    }
}

}  // namespace

posix::UniqueFd MemoryFile(const char* name, std::string_view content) {
    posix::UniqueFd fd(::memfd_create(name, MFD_CLOEXEC));
    if (fd.get() < 0 || !WriteAll(fd.get(), content) || ::lseek(fd.get(), 0, SEEK_SET) != 0) {
        return posix::UniqueFd();
    }
    return fd;
}

std::string MemoryFileContent(int fd) {
    return ::lseek(fd, 0, SEEK_SET) == 0 ? ReadBounded(fd) : std::string();
}

}  // namespace torvane
