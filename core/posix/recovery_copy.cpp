#include "recovery_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "file_access.h"
#include "file_io.h"
#include "message_language.h"
#include "path_walk.h"
#include "unique_fd.h"

namespace torvane::posix {

namespace {

constexpr std::string_view RecoverySuffix = ".torvane-recovery";
constexpr std::string_view TemporarySuffix = ".torvane-new";
constexpr const char* RewriteMark = "user.torvane-rewriting";

bool MarksUnsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

std::string RecoveryName(const std::string& name) {
    return name + std::string(RecoverySuffix);
}

bool SetStatusFlags(int fd, int set, int clear) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, (flags | set) & ~clear) == 0;
}

}  // namespace

bool MayHaveRecoveryCopy(int fd) {
    if (::fgetxattr(fd, RewriteMark, nullptr, 0) >= 0) {
        return true;
    }
    return errno != ENODATA;
}

void MarkRewriteStarted(std::u16string_view path, int fd) {
    if (::fsetxattr(fd, RewriteMark, "1", 1, 0) != 0 && !MarksUnsupported(errno)) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    // The mark must be on disk before the first byte of the old content is overwritten.
    if (const auto error = SyncFile(fd)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
}

void ClearRewriteMark(int fd) {
    ::fremovexattr(fd, RewriteMark);
}

std::string TemporaryName(const std::string& name) {
    return "." + name + std::string(TemporarySuffix);
}

bool SaveRecoveryCopy(std::u16string_view path, int folder, const std::string& name, int fd) {
    std::string old;
    if (const auto error = ReadAll(fd, old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    const std::string temporary = TemporaryName(name);
    ::unlinkat(folder, temporary.c_str(), 0);  // what a killed writer left
    UniqueFd copy(::openat(folder, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.get() < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == EEXIST) {
            return false;
        }
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    const auto removeTemporary = [&] { ::unlinkat(folder, temporary.c_str(), 0); };
    if (auto error = WriteAll(copy.get(), old, 0); error || (error = SyncFile(copy.get()))) {
        removeTemporary();
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (::close(copy.release()) != 0) {
        const auto error = LastError();
        removeTemporary();
        ThrowWriteError(path, FileStep::Close, error);
    }
    const std::string recovery = RecoveryName(name);
    if (::renameat(folder, temporary.c_str(), folder, recovery.c_str()) != 0) {
        const auto error = LastError();
        removeTemporary();
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (const auto error = SyncFolder(folder)) {
        ::unlinkat(folder, recovery.c_str(), 0);
        ThrowWriteError(path, FileStep::Write, error);
    }
    ReachFaultPoint("recovery-copy-saved");
    return true;
}

bool PutBackRecoveryCopy(std::u16string_view path, int folder, const std::string& name, int fd) {
    const std::string recovery = RecoveryName(name);
    UniqueFd copy(::openat(folder, recovery.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (copy.get() < 0) {
        if (errno == ENOENT) {
            ClearRewriteMark(fd);  // the rewrite finished but for its mark
            return false;
        }
        if (errno == ELOOP) {
            return false;  // a link, which we never make
        }
        const std::error_code error = LastError();
        ThrowRefusal(path,
                     Filled(Tr("the recovery copy that an unfinished write left cannot be opened "
                               "(%1$s); so that nothing is lost, nothing was changed"),
                            {SystemErrorText(error)}),
                     error);
    }
    struct stat st {};
    if (::fstat(copy.get(), &st) != 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    // A second name would let whoever made it show us any file of ours as "old content".
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
        return false;
    }
    std::string old;
    if (const auto error = ReadAll(copy.get(), old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    // Under O_APPEND every write lands at the end; an append-only file refuses to drop it.
    const int flags = ::fcntl(fd, F_GETFL);
    const bool appending = flags >= 0 && (flags & O_APPEND) != 0;
    if (flags < 0 || (appending && !SetStatusFlags(fd, 0, O_APPEND))) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    if (const auto error = OverwriteAndSync(fd, old)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (appending && !SetStatusFlags(fd, O_APPEND, 0)) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    DropRecoveryCopy(folder, name, fd);
    return true;
}

void DropRecoveryCopy(int folder, const std::string& name, int fd) {
    // In this order: a mark without a copy only costs the next add a look into the folder.
    ::unlinkat(folder, RecoveryName(name).c_str(), 0);
    SyncFolder(folder);
    ClearRewriteMark(fd);
}

}  // namespace torvane::posix
