#include "history_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "code_page.h"
#include "file_access.h"
#include "posix/file_io.h"
#include "posix/recovery_copy.h"
#include "posix/unique_fd.h"

namespace torvane {

using posix::LastError;
using posix::UniqueFd;

struct HistoryFolder::Handle {
    UniqueFd folder;
    uid_t owner = 0;
};

namespace {

// Most frames of a change are a few hundred bytes; one that keeps a larger undo inline is rare.
constexpr std::size_t FrameRoom = 4096;

// The hosts file's path with its links resolved, as far as they lead.
std::string ResolvedHostsPath(std::u16string_view hostsPath) {
    std::string native = ToSystemCodePage(hostsPath);
    if (char* resolved = ::realpath(native.c_str(), nullptr)) {
        native = resolved;
        std::free(resolved);
    }
    return native;
}

std::string FolderNative(std::u16string_view hostsPath) {
    return ResolvedHostsPath(hostsPath) + std::string(HistorySuffix);
}

bool Trusted(uid_t owner, HistoryTrust trust) {
    return owner == ::geteuid() || (trust == HistoryTrust::OwnOrAdministrators && owner == 0);
}

[[noreturn]] void Fail(std::u16string_view path, std::error_code reason) {
    ThrowWriteError(path, FileStep::Write, reason);
}

void SyncOrFail(std::u16string_view path, std::error_code error) {
    if (error) {
        Fail(path, error);
    }
}

// The folder that holds the folder, for a rename or a sync of its entry.
UniqueFd ParentOf(const std::string& native) {
    const std::size_t slash = native.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : native.substr(0, slash);
    return UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string BaseName(const std::string& native) {
    const std::size_t slash = native.rfind('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

}  // namespace

std::u16string HistoryFolderPath(std::u16string_view hostsPath) {
    return FromSystemCodePage(FolderNative(hostsPath));
}

HistoryFolder::HistoryFolder(std::u16string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}
HistoryFolder::~HistoryFolder() = default;
HistoryFolder::HistoryFolder(HistoryFolder&&) noexcept = default;
HistoryFolder& HistoryFolder::operator=(HistoryFolder&&) noexcept = default;

HistoryFolder::Opened HistoryFolder::Open(std::u16string_view hostsPath, HistoryTrust trust) {
    const std::string native = FolderNative(hostsPath);
    UniqueFd folder(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        switch (errno) {
            case ENOENT:
                return {};
            case ENOTDIR:
            case ELOOP:
                return {std::nullopt, HistoryDamage{HistoryFault::NotAFolder, {}}};
            default:
                return {std::nullopt,
                        HistoryDamage{HistoryFault::Unreadable, LastError().message()}};
        }
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) {
        return {std::nullopt, HistoryDamage{HistoryFault::Unreadable, LastError().message()}};
    }
    if (!Trusted(st.st_uid, trust)) {
        return {std::nullopt, HistoryDamage{HistoryFault::ForeignOwner, {}}};
    }
    if ((st.st_mode & 022) != 0) {
        return {std::nullopt, HistoryDamage{HistoryFault::OpenToOthers, {}}};
    }
    auto handle = std::make_unique<Handle>();
    handle->folder = std::move(folder);
    handle->owner = st.st_uid;
    return {HistoryFolder(FromSystemCodePage(native), std::move(handle)), std::nullopt};
}

HistoryFolder HistoryFolder::Create(std::u16string_view hostsPath) {
    const std::string native = FolderNative(hostsPath);
    const std::u16string shown = FromSystemCodePage(native);
    // Readable by those who may read the hosts file, written by its writer alone.
    struct stat hosts {};
    mode_t mode = 0700;
    if (::stat(ResolvedHostsPath(hostsPath).c_str(), &hosts) == 0) {
        mode |= (hosts.st_mode & 0044) | ((hosts.st_mode & 0044) >> 2);
    }
    if (::mkdir(native.c_str(), mode) != 0) {
        Fail(shown, LastError());
    }
    UniqueFd folder(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        Fail(shown, LastError());
    }
    // The umask may have taken bits that the mode meant.
    if (::fchmod(folder.get(), mode) != 0) {
        Fail(shown, LastError());
    }
    const UniqueFd parent = ParentOf(native);
    if (parent.get() >= 0) {
        SyncOrFail(shown, posix::SyncFolder(parent.get()));
    }
    auto handle = std::make_unique<Handle>();
    handle->folder = std::move(folder);
    handle->owner = ::geteuid();
    return HistoryFolder(shown, std::move(handle));
}

std::u16string HistoryFolder::SetAside(std::u16string_view hostsPath, std::string_view when) {
    const std::string native = FolderNative(hostsPath);
    const UniqueFd parent = ParentOf(native);
    if (parent.get() < 0) {
        Fail(FromSystemCodePage(native), LastError());
    }
    const std::string base = BaseName(native);
    std::string aside = base + ".set-aside-" + std::string(when);
    for (int n = 2; ::faccessat(parent.get(), aside.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0; ++n) {
        aside = base + ".set-aside-" + std::string(when) + "-" + std::to_string(n);
    }
    if (::renameat(parent.get(), base.c_str(), parent.get(), aside.c_str()) != 0) {
        Fail(FromSystemCodePage(native), LastError());
    }
    SyncOrFail(FromSystemCodePage(native), posix::SyncFolder(parent.get()));
    return FromSystemCodePage(native.substr(0, native.size() - base.size()) + aside);
}

HistoryFolder::Content HistoryFolder::Read(std::string_view name) const {
    const std::string file(name);
    UniqueFd fd(::openat(handle_->folder.get(), file.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return {};
        }
        if (errno == ELOOP) {
            return {std::nullopt, HistoryDamage{HistoryFault::OddFile, file}};
        }
        return {std::nullopt, HistoryDamage{HistoryFault::Unreadable, LastError().message()}};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return {std::nullopt, HistoryDamage{HistoryFault::Unreadable, LastError().message()}};
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        return {std::nullopt, HistoryDamage{HistoryFault::OddFile, file}};
    }
    if (st.st_uid != handle_->owner) {
        return {std::nullopt, HistoryDamage{HistoryFault::ForeignOwner, file}};
    }
    if ((st.st_mode & 022) != 0) {
        return {std::nullopt, HistoryDamage{HistoryFault::OpenToOthers, file}};
    }
    std::unique_ptr<char[]> read;
    std::size_t size = 0;
    if (const std::error_code error = posix::ReadAll(fd.get(), read, size)) {
        return {std::nullopt, HistoryDamage{HistoryFault::Unreadable, error.message()}};
    }
    // With room for one more change's frame: the recorder appends its frame to the log as it
    // read it, and a log grown anew at each change cost more than reading it.
    std::string bytes;
    bytes.reserve(size + FrameRoom);
    bytes.assign(read.get(), size);
    return {std::move(bytes), std::nullopt};
}

void HistoryFolder::Append(std::string_view name, std::string_view bytes) {
    const std::string file(name);
    struct stat folder {};
    ::fstat(handle_->folder.get(), &folder);
    const mode_t mode = folder.st_mode & 0644;
    UniqueFd fd(::openat(handle_->folder.get(), file.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        Fail(path_, LastError());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        Fail(path_, LastError());
    }
    std::error_code error = posix::WriteAll(fd.get(), bytes, -1);
    if (!error) {
        error = posix::SyncData(fd.get());
    }
    if (error) {
        [[maybe_unused]] const int cut = ::ftruncate(fd.get(), st.st_size);
        Fail(path_, error);
    }
    if (::close(fd.release()) != 0) {
        Fail(path_, LastError());
    }
    if (st.st_size == 0) {
        // A new file: its name must survive a power cut too.
        SyncOrFail(path_, posix::SyncFolder(handle_->folder.get()));
    }
}

void HistoryFolder::Truncate(std::string_view name, std::uint64_t size) {
    const std::string file(name);
    UniqueFd fd(::openat(handle_->folder.get(), file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
        Fail(path_, LastError());
    }
    SyncOrFail(path_, posix::SyncData(fd.get()));
}

void HistoryFolder::Replace(std::string_view name, std::string_view bytes) {
    const std::string file(name);
    const std::string temporary = posix::TemporaryName(file);
    const int folder = handle_->folder.get();
    struct stat st {};
    ::fstat(folder, &st);
    ::unlinkat(folder, temporary.c_str(), 0);
    UniqueFd fd(::openat(folder, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0644));
    if (fd.get() < 0) {
        Fail(path_, LastError());
    }
    std::error_code error = posix::WriteAll(fd.get(), bytes, 0);
    if (!error) {
        error = posix::SyncData(fd.get());
    }
    if (!error && ::close(fd.release()) != 0) {
        error = LastError();
    }
    if (!error && ::renameat(folder, temporary.c_str(), folder, file.c_str()) != 0) {
        error = LastError();
    }
    if (error) {
        ::unlinkat(folder, temporary.c_str(), 0);
        Fail(path_, error);
    }
    SyncOrFail(path_, posix::SyncFolder(folder));
}

void HistoryFolder::Remove(std::string_view name) {
    const std::string file(name);
    if (::unlinkat(handle_->folder.get(), file.c_str(), 0) != 0 && errno != ENOENT) {
        Fail(path_, LastError());
    }
}

std::vector<std::string> HistoryFolder::Names() const {
    std::vector<std::string> names;
    const int copy = ::openat(handle_->folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

}  // namespace torvane
