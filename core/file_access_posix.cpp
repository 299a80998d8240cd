#include "file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "code_page.h"

namespace torvane {

namespace {

constexpr mode_t NewFileMode = 0644;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// A path as the kernel takes it; an embedded NUL would silently name another file.
std::string NativePath(std::u16string_view path) {
    std::string native = ToSystemCodePage(path);
    if (native.find('\0') != std::string::npos) {
        ThrowWriteError(path, FileStep::Open, std::make_error_code(std::errc::invalid_argument));
    }
    return native;
}

// Closes on scope exit unless released; errors of such a close do not matter.
class FdGuard {
  public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() { reset(); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

  private:
    int fd_;
};

// Opens the file (creating it if missing) and waits for its exclusive advisory lock. The
// caller owns the returned descriptor.
int OpenLocked(std::u16string_view path, const std::string& native, int flags) {
    FdGuard fd(::open(native.c_str(), flags | O_CREAT | O_CLOEXEC, NewFileMode));
    if (fd.get() < 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            ThrowWriteError(path, FileStep::Lock, LastError());
        }
    }
    return fd.release();
}

// Writes everything from offset (or at the end with O_APPEND when offset < 0); returns the
// error of the first failed call.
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
            return std::make_error_code(std::errc::no_space_on_device);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once every symbolic link is followed; the path itself when it does
// not exist yet.
std::string ResolvedPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved = real;
    std::free(real);
    return resolved;
}

void RewriteInPlace(std::u16string_view path, const std::string& native, std::string_view bytes) {
    FdGuard fd(OpenLocked(path, native, O_WRONLY));
    if (const auto error = WriteAll(fd.get(), bytes, 0)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    if (::close(fd.release()) != 0) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

// Writes a sibling temporary file with the old file's mode and owner and renames it over the
// old one. Returns false, having removed the temporary file, when the file cannot be replaced
// that way; throws when writing the new content failed, the old file being untouched.
bool ReplaceByRename(std::u16string_view path, const std::string& target, const struct stat& old,
                     std::string_view bytes) {
    std::string temp = DirectoryOf(target) + "/." + BaseNameOf(target) + ".torvane-XXXXXX";
    FdGuard fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return false;
    }
    struct RemoveUnlessRenamed {
        const std::string& name;
        bool renamed = false;
        ~RemoveUnlessRenamed() {
            if (!renamed) {
                ::unlink(name.c_str());
            }
        }
    } cleanup{temp};

    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 ||
        ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
        return false;
    }
    if (const auto error = WriteAll(fd.get(), bytes, 0)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (::fsync(fd.get()) != 0) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    if (::close(fd.release()) != 0) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return false;
    }
    cleanup.renamed = true;
    return true;
}

}  // namespace

std::u16string SystemErrorText(std::error_code reason) {
    return FromUtf8(reason.message());
}

AppendableFile::AppendableFile(std::u16string_view path) : path_(path), handle_(-1) {
    const std::string native = NativePath(path);
    // A reset may move a new file into place while we wait for the lock; the lock only
    // counts on the file that the path still names.
    for (;;) {
        FdGuard fd(OpenLocked(path_, native, O_RDWR | O_APPEND));
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd.get(), &opened) != 0) {
            ThrowWriteError(path_, FileStep::Open, LastError());
        }
        if (::stat(native.c_str(), &named) != 0 || SameFile(opened, named)) {
            handle_ = fd.release();
            return;
        }
    }
}

AppendableFile::~AppendableFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

std::uint64_t AppendableFile::Size() {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) {
        ThrowWriteError(path_, FileStep::Open, LastError());
    }
    return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

char AppendableFile::LastByte() {
    char byte = 0;
    const auto offset = static_cast<off_t>(Size()) - 1;
    ssize_t n = 0;
    do {
        n = ::pread(static_cast<int>(handle_), &byte, 1, offset);
    } while (n < 0 && errno == EINTR);
    if (n != 1) {
        ThrowWriteError(path_, FileStep::Open,
                        n < 0 ? LastError() : std::make_error_code(std::errc::io_error));
    }
    return byte;
}

void AppendableFile::Append(std::string_view bytes) {
    const int fd = static_cast<int>(handle_);
    const std::uint64_t oldSize = Size();
    if (const auto error = WriteAll(fd, bytes, -1)) {
        // Leave no partial line behind. A device such as /dev/full has nothing to cut back,
        // and the write error is the one worth reporting either way.
        [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(oldSize));
        ThrowWriteError(path_, FileStep::Write, error);
    }
}

void AppendableFile::Close() {
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::close(fd) != 0) {
        ThrowWriteError(path_, FileStep::Close, LastError());
    }
}

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    const std::string target = ResolvedPath(NativePath(path));
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || old.st_nlink > 1) {
        RewriteInPlace(path, target, bytes);
        return;
    }
    bool replaced = false;
    {
        // Appenders that already wait on the old file notice the swap and reopen. Without
        // the lock (no read access) the replacement still works.
        FdGuard lock(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
        if (lock.get() >= 0 && ::flock(lock.get(), LOCK_EX) != 0) {
            lock.reset();
        }
        replaced = ReplaceByRename(path, target, old, bytes);
    }
    if (!replaced) {
        RewriteInPlace(path, target, bytes);
    }
}

}  // namespace torvane
