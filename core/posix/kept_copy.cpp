#include "kept_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_access.h"
#include "file_io.h"
#include "message_language.h"
#include "path_walk.h"
#include "recovery_copy.h"
#include "unique_fd.h"

namespace torvane::posix {

namespace {

std::string KeptName(const std::string& name) {
    return name + std::string(KeptCopySuffix);
}

std::string OlderName(const std::string& name) {
    std::string older = ".";  // built up in steps: GCC 12 warns wrongly about "." + string
    older += KeptName(name);
    older += "-older";
    return older;
}

}  // namespace

std::u16string KeptCopyShown(const FileInFolder& where) {
    return Quoted(where.shown + std::string(KeptCopySuffix));
}

KeptCopy::~KeptCopy() {
    if (!saved_ || committed_) {
        return;
    }
    const int folder = where_.folder.get();
    const std::string kept = KeptName(where_.name);
    if (older_) {
        ::renameat(folder, OlderName(where_.name).c_str(), folder, kept.c_str());
    } else {
        ::unlinkat(folder, kept.c_str(), 0);
    }
    SyncFolder(folder);
}

std::error_code KeptCopy::Save(const struct stat& st, std::string_view content) {
    const int folder = where_.folder.get();
    const std::string kept = KeptName(where_.name);
    const std::string older = OlderName(where_.name);
    const std::string temporary = TemporaryName(where_.name);
    // What a killed writer left.
    ::unlinkat(folder, temporary.c_str(), 0);
    ::unlinkat(folder, older.c_str(), 0);
    UniqueFd copy(::openat(folder, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.get() < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
            return LastError();
        }
        ThrowWriteError(path_, FileStep::Write, LastError());
    }
    const auto removeTemporary = [&] { ::unlinkat(folder, temporary.c_str(), 0); };
    // The owner first: giving a file away may clear its set-ID bits, which the mode then sets.
    // A user who may write another user's file may not give it to them, and keeps the copy.
    [[maybe_unused]] const int owned = ::fchown(copy.get(), st.st_uid, st.st_gid);
    std::error_code error;
    if (::fchmod(copy.get(), st.st_mode & 07777) != 0) {
        error = LastError();
    }
    if (!error && !(error = WriteAll(copy.get(), content, 0))) {
        error = SyncFile(copy.get());
    }
    if (error) {
        removeTemporary();
        ThrowWriteError(path_, FileStep::Write, error);
    }
    if (::close(copy.release()) != 0) {
        error = LastError();
        removeTemporary();
        ThrowWriteError(path_, FileStep::Close, error);
    }
    // Where the file system has no second names, the older copy goes at the rename.
    older_ = ::linkat(folder, kept.c_str(), folder, older.c_str(), 0) == 0;
    if (::renameat(folder, temporary.c_str(), folder, kept.c_str()) != 0) {
        error = LastError();
        removeTemporary();
        if (older_) {
            ::unlinkat(folder, older.c_str(), 0);
        }
        ThrowWriteError(path_, FileStep::Write, error);
    }
    saved_ = true;
    if (const auto synced = SyncFolder(folder)) {
        ThrowWriteError(path_, FileStep::Write, synced);
    }
    return {};
}

void KeptCopy::Commit() {
    committed_ = true;
    if (older_) {
        ::unlinkat(where_.folder.get(), OlderName(where_.name).c_str(), 0);
    }
}

bool KeptCopyExists(const FileInFolder& where) {
    struct stat st {};
    return ::fstatat(where.folder.get(), KeptName(where.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
           0;
}

std::error_code DropKeptCopy(const FileInFolder& where) {
    const int folder = where.folder.get();
    if (::unlinkat(folder, KeptName(where.name).c_str(), 0) != 0) {
        return errno == ENOENT ? std::error_code() : LastError();
    }
    return SyncFolder(folder);
}

std::optional<std::string> ReadKeptCopy(std::u16string_view path, const FileInFolder& where,
                                        KeptCopyOwner owner) {
    UniqueFd copy(::openat(where.folder.get(), KeptName(where.name).c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (copy.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        if (errno == ELOOP) {
            ThrowRefusal(path,
                         Filled(Tr("%1$s is a symbolic link, not a copy that this program kept, "
                                   "so it is not used, to be safe"),
                                {KeptCopyShown(where)}),
                         LastError());
        }
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    struct stat st {};
    if (::fstat(copy.get(), &st) != 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    // A second name would let whoever made it show us any file of ours as the old content.
    const bool ownersCopy =
        st.st_uid == ::geteuid() || (owner == KeptCopyOwner::SelfOrRoot && st.st_uid == 0);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !ownersCopy) {
        RefuseForeignKeptCopy(path, KeptCopyShown(where));
    }
    std::string content;
    if (const auto error = ReadAll(copy.get(), content)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    return content;
}

}  // namespace torvane::posix
