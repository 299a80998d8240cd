#include "path_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "code_page.h"
#include "file_access.h"
#include "file_io.h"
#include "message_language.h"

namespace torvane::posix {

namespace {

// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

struct Folder {
    UniqueFd fd;
    std::string shown;  // "" for the current folder
};

std::string Joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) {
        return std::string(name);
    }
    std::string joined = folder;
    if (joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

// The kernel's protected-symlink rule: in a sticky folder that others may write to, a link is
// followed only when it belongs to the folder's owner or to the user who follows it, so that
// nobody can plant a link there that points a privileged writer at another file.
void CheckLinkRule(std::u16string_view path, int folder, const struct stat& link,
                   const std::string& shown) {
    struct stat dir {};
    if (::fstat(folder, &dir) != 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != dir.st_uid && link.st_uid != ::geteuid()) {
        ThrowRefusal(
            path,
            Filled(Tr("%1$s is a symbolic link that another user placed in a folder that anyone "
                      "may write, so it is not followed, to be safe"),
                   {Quoted(shown)}),
            ErrorOf(std::errc::too_many_symbolic_link_levels));
    }
}

// Where the link `name` in the folder leads, once the rule allows following it.
std::string FollowLink(std::u16string_view path, int folder, const std::string& name,
                       const std::string& shown, int& links) {
    struct stat link {};
    if (::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    if (!S_ISLNK(link.st_mode)) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::not_a_directory));
    }
    if (++links > MaxLinks) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::too_many_symbolic_link_levels));
    }
    CheckLinkRule(path, folder, link, shown);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::no_such_file_or_directory));
    }
    return target;
}

UniqueFd OpenStart(std::u16string_view path, const Folder& base, bool absolute) {
    const int from = absolute || base.fd.get() < 0 ? AT_FDCWD : base.fd.get();
    UniqueFd fd(::openat(from, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    return fd;
}

Folder OpenFolder(std::u16string_view path, const Folder& base, const std::string& folderPath,
                  int& links);

// One name at a time, following the links on the way under the rule.
Folder WalkFolder(std::u16string_view path, const Folder& base, const std::string& folderPath,
                  int& links) {
    const bool absolute = folderPath.front() == '/';
    Folder current{OpenStart(path, base, absolute), absolute ? "/" : base.shown};
    std::size_t start = 0;
    while (start < folderPath.size()) {
        std::size_t end = folderPath.find('/', start);
        if (end == std::string::npos) {
            end = folderPath.size();
        }
        const std::string name = folderPath.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        const std::string shown = Joined(current.shown, name);
        UniqueFd next(::openat(current.fd.get(), name.c_str(),
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() >= 0) {
            current = {std::move(next), shown};
            continue;
        }
        if (errno != ENOTDIR && errno != ELOOP) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        const std::string target = FollowLink(path, current.fd.get(), name, shown, links);
        current = OpenFolder(path, current, target, links);
    }
    return current;
}

// The folder at folderPath, relative to base unless absolute. Most paths hold no link at all,
// and the kernel checks that in one call; the walk is for the others.
Folder OpenFolder(std::u16string_view path, const Folder& base, const std::string& folderPath,
                  int& links) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int from = base.fd.get() < 0 ? AT_FDCWD : base.fd.get();
    const long fd = ::syscall(SYS_openat2, from, folderPath.c_str(), &how, sizeof how);
    if (fd >= 0) {
        std::string shown = folderPath;
        if (folderPath == ".") {
            shown = base.shown;
        } else if (folderPath.front() != '/') {
            shown = Joined(base.shown, folderPath);
        }
        return {UniqueFd(static_cast<int>(fd)), std::move(shown)};
    }
    return WalkFolder(path, base, folderPath, links);
}

std::u16string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return Tr("a named pipe (FIFO)");
    }
    if (S_ISSOCK(mode)) {
        return Tr("a socket");
    }
    if (S_ISBLK(mode)) {
        return Tr("a block device");
    }
    return Tr("a special file");
}

std::pair<std::string, std::string> SplitFolderAndName(const std::string& native) {
    const auto slash = native.rfind('/');
    std::string_view last = native;
    if (slash != std::string::npos) {
        last.remove_prefix(slash + 1);
    }
    // "folder/" names the folder itself, and open() says that it is one.
    std::string name(last.empty() ? std::string_view(".") : last);
    std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    return {std::move(folder), std::move(name)};
}

}  // namespace

std::u16string Quoted(const std::string& native) {
    return InQuotes(FromUtf8(native));
}

void RefuseOddFile(std::u16string_view path, const std::string& shown, mode_t mode) {
    if (S_ISREG(mode) || S_ISCHR(mode) || S_ISDIR(mode)) {
        return;
    }
    ThrowRefusal(path,
                 Filled(Tr("%1$s is not a regular file but %2$s"), {Quoted(shown), KindOf(mode)}),
                 ErrorOf(std::errc::invalid_argument));
}

void OpenFolderOf(std::u16string_view path, FileInFolder& where) {
    if (where.folder.get() >= 0) {
        return;
    }
    auto [folderPath, name] = SplitFolderAndName(where.shown);
    where.name = std::move(name);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, folderPath.c_str(), &how, sizeof how);
    if (fd < 0) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    where.folder.reset(static_cast<int>(fd));
}

OpenedFile OpenThroughPath(std::u16string_view path, const std::string& native, int flags,
                           mode_t mode) {
    if (native.empty()) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::no_such_file_or_directory));
    }
    flags |= O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    // Most paths hold no link at all, and the kernel checks that while it opens the file. The
    // walk below is for the others, and it also says precisely why an open failed.
    open_how how{};
    how.flags = static_cast<unsigned>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long direct = ::syscall(SYS_openat2, AT_FDCWD, native.c_str(), &how, sizeof how);
    if (direct >= 0) {
        return {UniqueFd(static_cast<int>(direct)), {UniqueFd(), "", native}};
    }
    int links = 0;
    Folder base;
    std::string rest = native;
    for (;;) {
        const auto [folderPath, name] = SplitFolderAndName(rest);
        Folder folder = OpenFolder(path, base, folderPath, links);
        const std::string shown = Joined(folder.shown, name);
        UniqueFd fd(::openat(folder.fd.get(), name.c_str(), flags, mode));
        if (fd.get() >= 0) {
            return {std::move(fd), {std::move(folder.fd), name, shown}};
        }
        const std::error_code error = LastError();
        struct stat found {};
        const bool exists =
            ::fstatat(folder.fd.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
        // O_NOFOLLOW meets a link as ELOOP, or as EACCES where the kernel's own rules for
        // sticky folders speak first; either way the link is ours to judge.
        if (!exists || !S_ISLNK(found.st_mode)) {
            if (exists) {
                RefuseOddFile(path, shown, found.st_mode);  // a socket cannot even be opened
            }
            ThrowWriteError(path, FileStep::Open, error);
        }
        rest = FollowLink(path, folder.fd.get(), name, shown, links);
        base = std::move(folder);
    }
}

}  // namespace torvane::posix
