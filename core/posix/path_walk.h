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
struct FileInFolder {
    UniqueFd folder;    // a path descriptor (O_PATH)
    std::string name;   // one name in the folder, never a link when it was opened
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

// Refuses anything but a regular file, a character device (such as /dev/null) or a folder (which
// open() refuses itself, saying so), before it can block or mislead a writer.
void RefuseOddFile(std::u16string_view path, const std::string& shown, mode_t mode);

// A file's name as the messages show it: “/etc/hosts”.
std::u16string Quoted(const std::string& native);

}  // namespace torvane::posix
