#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "file_access.h"
#include "unique_fd.h"

namespace torvane::posix {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code ErrorOf(std::errc code) {
    return std::make_error_code(code);
}

std::error_code WriteAll(int fd, std::string_view bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        const std::size_t left = bytes.size() - done;
        const ssize_t n = offset < 0 ? ::write(fd, from, left)
                                     : ::pwrite(fd, from, left, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (n == 0) {
            return ErrorOf(std::errc::no_space_on_device);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code WriteAll(int fd, std::span<const std::string_view> pieces, off_t offset) {
    for (const std::string_view piece : pieces) {
        if (const auto error = WriteAll(fd, piece, offset)) {
            return error;
        }
        if (offset >= 0) {
            offset += static_cast<off_t>(piece.size());
        }
    }
    return {};
}

std::error_code OverwriteAndSync(int fd, std::string_view bytes) {
    return OverwriteAndSync(fd, std::span<const std::string_view>(&bytes, 1));
}

std::error_code OverwriteAndSync(int fd, std::span<const std::string_view> pieces) {
    if (const auto error = WriteAll(fd, pieces, 0)) {
        return error;
    }
    ReachFaultPoint("overwritten");
    off_t size = 0;
    for (const std::string_view piece : pieces) {
        size += static_cast<off_t>(piece.size());
    }
    if (::ftruncate(fd, size) != 0) {
        return LastError();
    }
    return SyncFile(fd);
}

namespace {

std::error_code ReadWhole(int fd, bool regular, std::size_t expected, std::unique_ptr<char[]>& out,
                          std::size_t& size) {
    std::size_t capacity = expected + 1;
    out = std::make_unique_for_overwrite<char[]>(capacity);
    size = 0;
    for (;;) {
        if (size == capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), out.get(), size);
            out = std::move(larger);
            capacity *= 2;
        }
        const std::size_t wanted = capacity - size;
        const ssize_t n = ::pread(fd, out.get() + size, wanted, static_cast<off_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            size = 0;
            return LastError();
        }
        size += static_cast<std::size_t>(n);
        // A regular file gives less than asked for only at its end; a device may give less.
        if (n == 0 || (regular && static_cast<std::size_t>(n) < wanted)) {
            return {};
        }
    }
}

}  // namespace

std::error_code ReadAll(int fd, std::unique_ptr<char[]>& out, std::size_t& size) {
    // Sized for the file as it is now; a file that grows meanwhile is read on to its end.
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return ReadWhole(fd, regular, regular ? static_cast<std::size_t>(st.st_size) : 0, out, size);
}

std::error_code ReadAll(int fd, std::string& out) {
    std::unique_ptr<char[]> content;
    std::size_t size = 0;
    const std::error_code error = ReadAll(fd, content, size);
    out.assign(content.get(), size);
    return error;
}

std::error_code SyncFile(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return LastError();
        }
    }
    return {};
}

std::error_code SyncData(int fd) {
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            return LastError();
        }
    }
    return {};
}

std::error_code SyncFolder(int folder) {
    // The folder is held as a path descriptor, which cannot be synced itself.
    UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return LastError();
    }
    const std::error_code error = SyncFile(fd.get());
    return error == std::errc::invalid_argument ? std::error_code() : error;
}

}  // namespace torvane::posix
