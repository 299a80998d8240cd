#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::error_code OverwriteAndSync(int fd, std::string_view bytes) {
    if (const auto error = WriteAll(fd, bytes, 0)) {
        return error;
    }
    ReachFaultPoint("overwritten");
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        return LastError();
    }
    return SyncFile(fd);
}

std::error_code ReadAll(int fd, std::string& out) {
    // Straight into the string, sized for the file as it is now; a file that grows meanwhile
    // is read on to its end.
    struct stat st {};
    const std::size_t expected =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    out.resize(expected + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) {
            out.resize(out.size() * 2);
        }
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            out.clear();
            return LastError();
        }
        if (n == 0) {
            out.resize(done);
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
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
