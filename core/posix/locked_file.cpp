#include "locked_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "code_page.h"
#include "errors.h"
#include "file_access.h"
#include "file_io.h"
#include "hosts_lock.h"
#include "recovery_copy.h"

namespace torvane::posix {

namespace {

constexpr mode_t NewFileMode = 0644;

// A path as the kernel takes it; an embedded NUL would silently name another file.
std::string NativePath(std::u16string_view path) {
    std::string native = ToSystemCodePage(path);
    if (native.find('\0') != std::string::npos) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::invalid_argument));
    }
    return native;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

LockedFile OpenLocked(std::u16string_view path, OpenFor purpose) {
    const std::string native = NativePath(path);
    // Without O_NONBLOCK a named pipe would block the open until somebody reads it.
    const int flags = O_RDWR | O_CREAT | O_NONBLOCK | (purpose == OpenFor::Append ? O_APPEND : 0);
    for (;;) {
        OpenedFile opened = OpenThroughPath(path, native, flags, NewFileMode);
        LockedFile file{std::move(opened.fd), std::move(opened.where), {}};
        const int fd = file.fd.get();
        try {
            LockForWriting(path, fd);
        } catch (const WriteError&) {
            if (::fstat(fd, &file.st) == 0) {
                RefuseOddFile(path, file.where.shown, file.st.st_mode);
            }
            throw;
        }
        if (::fstat(fd, &file.st) != 0) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        RefuseOddFile(path, file.where.shown, file.st.st_mode);
        if (!S_ISREG(file.st.st_mode)) {
            // A device: writes should wait as they normally do.
            const int status = ::fcntl(fd, F_GETFL);
            if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
                ThrowWriteError(path, FileStep::Open, LastError());
            }
        }
        // A reset may have moved a new file into place, or somebody removed the file, while we
        // waited: the lock only counts on the file that the path names now. A file of one name
        // that still has a name is that file; with more names, the name is looked up.
        if (file.st.st_nlink == 0) {
            continue;
        }
        const bool regular = S_ISREG(file.st.st_mode);
        const bool recover = regular && (purpose == OpenFor::Replace || MayHaveRecoveryCopy(fd));
        if (purpose == OpenFor::Replace || recover || file.st.st_nlink > 1) {
            OpenFolderOf(path, file.where);
            struct stat named {};
            if (::fstatat(file.where.folder.get(), file.where.name.c_str(), &named,
                          AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) {
                    continue;
                }
                ThrowWriteError(path, FileStep::Open, LastError());
            }
            if (!SameFile(file.st, named)) {
                continue;
            }
        }
        if (recover && PutBackRecoveryCopy(path, file.where.folder.get(), file.where.name, fd) &&
            ::fstat(fd, &file.st) != 0) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        return file;
    }
}

}  // namespace torvane::posix
