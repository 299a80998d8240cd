#include "file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "code_page.h"

namespace torvane {

namespace {

constexpr mode_t NewFileMode = 0644;
// As many links as the kernel follows in one path.
constexpr int MaxLinkDepth = 40;
// A reset's new content is written to ".hosts.torvane-XXXXXX" beside the file; the old content
// of a file rewritten in place waits in "hosts.torvane-recovery" until the new one is on disk.
constexpr std::string_view TempInfix = ".torvane-";
constexpr std::size_t TempRandomLength = 6;
constexpr std::string_view RecoverySuffix = ".torvane-recovery";

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code ErrorOf(std::errc code) {
    return std::make_error_code(code);
}

// A path as the kernel takes it; an embedded NUL would silently name another file.
std::string NativePath(std::u16string_view path) {
    std::string native = ToSystemCodePage(path);
    if (native.find('\0') != std::string::npos) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::invalid_argument));
    }
    return native;
}

// Closes on scope exit unless released; errors of such a close do not matter.
class FdGuard {
  public:
    explicit FdGuard(int fd = -1) : fd_(fd) {}
    ~FdGuard() { reset(); }
    FdGuard(FdGuard&& other) noexcept : fd_(other.release()) {}
    FdGuard& operator=(FdGuard&& other) noexcept {
        reset(other.release());
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// Writes everything from offset (or at the end with O_APPEND, or to a device, when offset < 0);
// returns the error of the first failed call.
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

std::error_code ReadAll(int fd, std::string& out) {
    out.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (n == 0) {
            return {};
        }
        out.append(buffer, static_cast<std::size_t>(n));
        offset += n;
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

// The data and the size, without the times that fsync would also write.
std::error_code SyncData(int fd) {
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            return LastError();
        }
    }
    return {};
}

// Makes a rename or a removal in the folder survive a power cut. File systems that cannot
// sync a folder say EINVAL; there is nothing more to do on them.
std::error_code SyncFolder(const std::string& folder) {
    FdGuard fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return LastError();
    }
    const std::error_code error = SyncFile(fd.get());
    return error == std::errc::invalid_argument ? std::error_code() : error;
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

std::string TempPrefix(const std::string& target) {
    std::string prefix = ".";
    prefix += BaseNameOf(target);
    prefix += TempInfix;
    return prefix;
}

// A file's name as the messages show it: “/etc/hosts”.
std::u16string Quoted(const std::string& native) {
    std::u16string quoted = u"“";
    quoted += FromUtf8(native);
    quoted += u"”";
    return quoted;
}

std::string RecoveryPath(const std::string& target) {
    return target + std::string(RecoverySuffix);
}

std::string ReadLink(std::u16string_view path, const std::string& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    target.resize(static_cast<std::size_t>(n));
    return target;
}

// The kernel's protected-symlink rule: in a sticky folder that others may write to, a link is
// followed only when it belongs to the folder's owner or to the user who follows it, so that
// nobody can plant a link there that points a privileged writer at another file.
bool MayFollow(const struct stat& link, const std::string& folder) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        return true;  // the open that follows reports the real problem
    }
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == dir.st_uid || link.st_uid == ::geteuid();
}

// Follows the symbolic links at the path one at a time and returns the path of the file they
// end at, which need not exist yet. The folders on the way are the kernel's to resolve.
std::string FinalTarget(std::u16string_view path, std::string native) {
    for (int depth = 0;; ++depth) {
        struct stat st {};
        if (::lstat(native.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return native;
            }
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        if (!S_ISLNK(st.st_mode)) {
            return native;
        }
        if (depth == MaxLinkDepth) {
            ThrowWriteError(path, FileStep::Open,
                            ErrorOf(std::errc::too_many_symbolic_link_levels));
        }
        const std::string folder = DirectoryOf(native);
        if (!MayFollow(st, folder)) {
            ThrowRefusal(path,
                         Quoted(native) +
                             u"是别的用户在人人可写的文件夹中放置的符号链接，为安全起见不跟随它",
                         ErrorOf(std::errc::too_many_symbolic_link_levels));
        }
        std::string next = ReadLink(path, native);
        if (next.empty() || next.front() != '/') {
            next = (folder == "/" ? "" : folder) + "/" + next;
        }
        native = std::move(next);
    }
}

std::u16string_view KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return u"命名管道（FIFO）";
    }
    if (S_ISSOCK(mode)) {
        return u"套接字";
    }
    if (S_ISBLK(mode)) {
        return u"块设备";
    }
    return u"特殊文件";
}

// Only regular files and character devices (such as /dev/null) are written. A folder is left to
// open(), which says so itself; anything else is refused before it can block or mislead us.
void RefuseOddFile(std::u16string_view path, const std::string& target, mode_t mode) {
    if (S_ISREG(mode) || S_ISCHR(mode) || S_ISDIR(mode)) {
        return;
    }
    ThrowRefusal(path, Quoted(target) + u"不是普通文件，而是" + std::u16string(KindOf(mode)),
                 ErrorOf(std::errc::invalid_argument));
}

// Removes what a writer killed under the lock left behind: its temporary files, which no
// live writer can own while we hold the lock. Only our own files go; nothing else is touched.
void RemoveLeftoverTempFiles(const std::string& target) {
    const std::string folder = DirectoryOf(target);
    const std::string prefix = TempPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + TempRandomLength || !name.starts_with(prefix)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Writes the bytes over the file's content from the start and cuts it to their length.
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

// A recovery copy beside the file means that the last in-place rewrite never finished: the
// copy holds the old content, whole and on disk. It is put back before anything else is done.
// A copy that we did not make ourselves is not trusted.
void RecoverUnfinishedRewrite(std::u16string_view path, int fd, const std::string& target) {
    const std::string recovery = RecoveryPath(target);
    FdGuard copy(::open(recovery.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (copy.get() < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(copy.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return;
    }
    std::string old;
    if (const auto error = ReadAll(copy.get(), old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    if (const auto error = OverwriteAndSync(fd, old)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    ::unlink(recovery.c_str());
    SyncFolder(DirectoryOf(target));
}

// The hosts file, open for reading and writing under its exclusive advisory lock, after the
// leftovers of an interrupted write were dealt with.
struct LockedFile {
    FdGuard fd;
    std::string target;  // where the links at the path end
    struct stat st {};
};

bool SetStatusFlags(int fd, int set, int clear) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, (flags | set) & ~clear) == 0;
}

// `append` opens with O_APPEND, under which every write lands at the very end.
LockedFile OpenLocked(std::u16string_view path, const std::string& native, bool append) {
    for (;;) {
        LockedFile file;
        file.target = FinalTarget(path, native);
        struct stat found {};
        if (::lstat(file.target.c_str(), &found) == 0) {
            RefuseOddFile(path, file.target, found.st_mode);
        }
        // Without O_NONBLOCK a named pipe would block the open until somebody reads it.
        file.fd.reset(::open(file.target.c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, NewFileMode));
        if (file.fd.get() < 0) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        if (::fstat(file.fd.get(), &file.st) != 0) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        RefuseOddFile(path, file.target, file.st.st_mode);
        if (!SetStatusFlags(file.fd.get(), 0, O_NONBLOCK)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        while (::flock(file.fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                ThrowWriteError(path, FileStep::Lock, LastError());
            }
        }
        // A reset may have moved a new file into place, or somebody removed the file, while we
        // waited: the lock only counts on the file that the path names now.
        struct stat named {};
        if (::lstat(file.target.c_str(), &named) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        if (!SameFile(file.st, named)) {
            continue;
        }
        if (S_ISREG(file.st.st_mode)) {
            RecoverUnfinishedRewrite(path, file.fd.get(), file.target);
            RemoveLeftoverTempFiles(file.target);
            if (::fstat(file.fd.get(), &file.st) != 0) {
                ThrowWriteError(path, FileStep::Open, LastError());
            }
        }
        // Set only now: the recovery above writes from the start of the file.
        if (append && !SetStatusFlags(file.fd.get(), O_APPEND, 0)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        return file;
    }
}

// Removes a file on scope exit unless told to keep it.
class RemoveUnlessKept {
  public:
    explicit RemoveUnlessKept(std::string name) : name_(std::move(name)) {}
    ~RemoveUnlessKept() {
        if (!kept_) {
            ::unlink(name_.c_str());
        }
    }
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    const std::string& name() const { return name_; }
    void keep() { kept_ = true; }

  private:
    std::string name_;
    bool kept_ = false;
};

// Learns before the first byte is overwritten whether the new content fits, so that a full
// disk is reported while the file is still whole. Where the file system cannot reserve the
// space, its free space is compared with what the file still needs.
std::error_code ReserveSpace(int fd, const struct stat& st, std::size_t size) {
    if (size == 0) {
        return {};
    }
    int rc = 0;
    do {
        rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return {};
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return LastError();
    }
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) {
        return LastError();
    }
    const auto allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
    const std::uint64_t needed = size > allocated ? size - allocated : 0;
    const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    return needed > available ? ErrorOf(std::errc::no_space_on_device) : std::error_code();
}

// Saves the old content beside the file, on disk, under its recovery name. It appears under
// that name only once it is whole, so a recovery never puts back half a file. Returns false
// when the folder takes no new file from us, and throws for any other failure.
bool SaveRecoveryCopy(std::u16string_view path, int fd, const std::string& target) {
    std::string old;
    if (const auto error = ReadAll(fd, old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    const std::string folder = DirectoryOf(target);
    std::string temp = folder + "/" + TempPrefix(target) + "XXXXXX";
    FdGuard copy(::mkostemp(temp.data(), O_CLOEXEC));
    if (copy.get() < 0) {
        if (errno == EACCES || errno == EPERM) {
            return false;
        }
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    RemoveUnlessKept cleanup(temp);
    if (auto error = WriteAll(copy.get(), old, 0); error || (error = SyncFile(copy.get()))) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (::close(copy.release()) != 0) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
    if (::rename(temp.c_str(), RecoveryPath(target).c_str()) != 0) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    cleanup.keep();
    if (const auto error = SyncFolder(folder)) {
        ::unlink(RecoveryPath(target).c_str());
        ThrowWriteError(path, FileStep::Write, error);
    }
    ReachFaultPoint("recovery-copy-saved");
    return true;
}

// For a file that cannot be replaced by rename. The old content stays in a recovery copy until
// the new content is on disk; a failure part-way puts it back at once, and a crash leaves the
// copy for the next add or reset to put back. A device such as /dev/full is simply written.
void RewriteInPlace(std::u16string_view path, LockedFile& file, std::string_view bytes) {
    const int fd = file.fd.get();
    if (!S_ISREG(file.st.st_mode)) {
        if (const auto error = WriteAll(fd, bytes, -1)) {
            ThrowWriteError(path, FileStep::Write, error);
        }
        return;
    }
    const bool saved = SaveRecoveryCopy(path, fd, file.target);
    const std::string recovery = RecoveryPath(file.target);
    const auto dropRecoveryCopy = [&] {
        if (saved) {
            ::unlink(recovery.c_str());
            SyncFolder(DirectoryOf(file.target));
        }
    };
    if (const auto error = ReserveSpace(fd, file.st, bytes.size())) {
        dropRecoveryCopy();
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (const auto error = OverwriteAndSync(fd, bytes)) {
        // Put the old content back now; if even that fails, the copy stays for the next run.
        if (saved) {
            RecoverUnfinishedRewrite(path, fd, file.target);
        }
        ThrowWriteError(path, FileStep::Write, error);
    }
    ReachFaultPoint("rewritten");
    dropRecoveryCopy();
}

// Writes a sibling temporary file with the old file's mode and owner and renames it over the
// old one. Returns false, having removed the temporary file, when the file cannot be replaced
// that way; throws when writing the new content failed, the old file being untouched.
bool ReplaceByRename(std::u16string_view path, const LockedFile& file, std::string_view bytes) {
    const std::string folder = DirectoryOf(file.target);
    std::string temp = folder + "/" + TempPrefix(file.target) + "XXXXXX";
    FdGuard fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return false;
    }
    RemoveUnlessKept cleanup(temp);
    if (::fchown(fd.get(), file.st.st_uid, file.st.st_gid) != 0 ||
        ::fchmod(fd.get(), file.st.st_mode & 07777) != 0) {
        return false;
    }
    if (auto error = WriteAll(fd.get(), bytes, 0); error || (error = SyncFile(fd.get()))) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (::close(fd.release()) != 0) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
    ReachFaultPoint("temp-file-written");
    if (::rename(temp.c_str(), file.target.c_str()) != 0) {
        return false;
    }
    cleanup.keep();
    if (const auto error = SyncFolder(folder)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    return true;
}

}  // namespace

std::u16string SystemErrorText(std::error_code reason) {
    return FromUtf8(reason.message());
}

bool RunsWithAdminRights() {
    return ::geteuid() == 0;
}

AppendableFile::AppendableFile(std::u16string_view path) : path_(path), handle_(-1) {
    LockedFile file = OpenLocked(path_, NativePath(path), true);
    handle_ = file.fd.release();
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
        ThrowWriteError(path_, FileStep::Open, n < 0 ? LastError() : ErrorOf(std::errc::io_error));
    }
    return byte;
}

void AppendableFile::Append(std::string_view bytes) {
    const int fd = static_cast<int>(handle_);
    const std::uint64_t oldSize = Size();
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // O_APPEND puts the bytes at the very end, even if the file grew since Size().
    auto error = WriteAll(fd, bytes, -1);
    if (!error && regular) {
        error = SyncData(fd);  // the line is on disk before the user hears it was added
    }
    if (error) {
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
    LockedFile file = OpenLocked(path, NativePath(path), false);
    // Appenders that wait on the old file notice the swap and reopen the new one.
    if (S_ISREG(file.st.st_mode) && file.st.st_nlink == 1 && ReplaceByRename(path, file, bytes)) {
        return;
    }
    RewriteInPlace(path, file, bytes);
    if (::close(file.fd.release()) != 0) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

}  // namespace torvane
