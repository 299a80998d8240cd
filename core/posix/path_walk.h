#pragma once

// Opening the file that a path names, one symbolic link at a time, so that every link that the
// path crosses (in a folder on the way as well as at its end) is held to the kernel's
// protected-symlink rule, whatever the machine's own setting of that rule.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "unique_fd.h"

namespace torvane::posix {

// Where a file was found: its folder, held open so that later steps (locks, renames, the
// recovery copy) act on that very folder even if a name on the way changes meanwhile.
// Where a file was found. A path without links is opened in one call and its folder only
// when a later step needs it (a reset, the recovery copy); a path with links is walked, and its
// folder held from the walk. Either way the steps that follow act on a folder that is checked
// to hold the very file that was opened.
struct FileInFolder {
    UniqueFd folder;    // a path descriptor (O_PATH), or none yet
    std::string name;   // one name in the folder, never a link when it was opened; set with it
    std::string shown;  // the path that the links led to, as messages show it
};

struct OpenedFile {
    UniqueFd fd;
    FileInFolder where;
};

// Opens the file at the native path with the flags (O_NOFOLLOW, O_NOCTTY and O_CLOEXEC are
// added) and, with O_CREAT, the mode. Throws WriteError naming `path` when the path cannot be
// followed or opened, when a link breaks the rule, and when the file is neither a regular
// file, a character device nor a folder.
OpenedFile OpenThroughPath(std::u16string_view path, const std::string& native, int flags,
                           mode_t mode);

// Opens where.folder when it is not open yet. Throws WriteError; the caller checks that the
// folder holds the file, as a name on the way may have changed since the file was opened.
void OpenFolderOf(std::u16string_view path, FileInFolder& where);

// Refuses anything but a regular file, a character device (such as /dev/null) or a folder (which
// open() refuses itself, saying so), before it can block or mislead a writer.
void RefuseOddFile(std::u16string_view path, const std::string& shown, mode_t mode);

// A file's name as the messages show it: “/etc/hosts”.
std::u16string Quoted(const std::string& native);

}  // namespace torvane::posix
