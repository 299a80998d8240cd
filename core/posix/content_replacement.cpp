#include "content_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "errors.h"
#include "file_access.h"
#include "file_io.h"
#include "recovery_copy.h"
#include "unique_fd.h"

namespace torvane::posix {

namespace {

// Removes a name in the folder on scope exit unless told to keep it.
class RemoveUnlessKept {
  public:
    RemoveUnlessKept(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    ~RemoveUnlessKept() {
        if (!kept_) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
    }
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void keep() { kept_ = true; }

  private:
    int folder_;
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

// For a file that cannot be replaced by rename. The old content stays in a recovery copy until
// the new content is on disk; a failure part-way puts it back at once, and a crash leaves the
// copy for the next add or reset to put back. A device such as /dev/full is simply written.
void RewriteInPlace(std::u16string_view path, LockedFile& file,
                    std::span<const std::string_view> bytes) {
    const int fd = file.fd.get();
    const int folder = file.where.folder.get();
    const std::string& name = file.where.name;
    if (!S_ISREG(file.st.st_mode)) {
        if (const auto error = WriteAll(fd, bytes, -1)) {
            ThrowWriteError(path, FileStep::Write, error);
        }
        return;
    }
    // Marked first, so that a copy is never without its mark.
    MarkRewriteStarted(path, fd);
    const bool saved = SaveRecoveryCopy(path, folder, name, fd);
    if (!saved) {
        ClearRewriteMark(fd);
    }
    std::size_t size = 0;
    for (const std::string_view piece : bytes) {
        size += piece.size();
    }
    if (const auto error = ReserveSpace(fd, file.st, size)) {
        if (saved) {
            DropRecoveryCopy(folder, name, fd);
        }
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (const auto error = OverwriteAndSync(fd, bytes)) {
        // Put the old content back now; if even that fails, the copy stays for the next run.
        if (saved) {
            PutBackRecoveryCopy(path, folder, name, fd);
        }
        ThrowWriteError(path, FileStep::Write, error);
    }
    ReachFaultPoint("rewritten");
    if (saved) {
        DropRecoveryCopy(folder, name, fd);
    }
}

// Writes the new content to the temporary name with the old file's mode and owner and renames
// it over the old file. Returns false, having removed the temporary file, when the file cannot
// be replaced that way; throws when writing the new content failed, the old file untouched.
bool ReplaceByRename(std::u16string_view path, const LockedFile& file,
                     std::span<const std::string_view> bytes) {
    const int folder = file.where.folder.get();
    const std::string temporary = TemporaryName(file.where.name);
    ::unlinkat(folder, temporary.c_str(), 0);  // what a killed writer left
    UniqueFd fd(::openat(folder, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return false;
    }
    RemoveUnlessKept cleanup(folder, temporary);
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
    if (::renameat(folder, temporary.c_str(), folder, file.where.name.c_str()) != 0) {
        return false;
    }
    cleanup.keep();
    if (const auto error = SyncFolder(folder)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    return true;
}

// Whether the file is the root of a mount (a file mounted over the path, as /etc/hosts is in
// containers), which no rename can replace: learned before anything is written, so that such a
// reset writes the new content once. Where the kernel cannot say, the rename finds out.
bool IsMountPoint(const LockedFile& file) {
    struct statx own {};
    if (::statx(file.fd.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &own) != 0) {
        return false;
    }
    if ((own.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (own.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    struct statx folder {};
    return (own.stx_mask & STATX_MNT_ID) != 0 &&
           ::statx(file.where.folder.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) == 0 &&
           (folder.stx_mask & STATX_MNT_ID) != 0 && folder.stx_mnt_id != own.stx_mnt_id;
}

}  // namespace

void ReplaceContent(std::u16string_view path, LockedFile& file, std::string_view bytes) {
    ReplaceContent(path, file, std::span<const std::string_view>(&bytes, 1));
}

void ReplaceContent(std::u16string_view path, LockedFile& file,
                    std::span<const std::string_view> bytes) {
    // Appenders that wait on the old file notice the swap and reopen the new one.
    if (S_ISREG(file.st.st_mode) && file.st.st_nlink == 1 && !IsMountPoint(file) &&
        ReplaceByRename(path, file, bytes)) {
        return;
    }
    RewriteInPlace(path, file, bytes);
}

}  // namespace torvane::posix
