#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "path_walk.h"
#include "unique_fd.h"

namespace torvane::posix {

// The file that a path names, open for writing under the writers' locks, after an unfinished
// rewrite was put right. The lock holds until fd is closed.
struct LockedFile {
    UniqueFd fd;
    FileInFolder where;
    struct stat st {};  // taken under the lock
};

enum class OpenFor {
    Append,   // every write lands at the very end (O_APPEND), as append-only files demand
    Replace,  // the whole content is replaced
};

// Creates the file when it is missing. Throws WriteError.
LockedFile OpenLocked(std::u16string_view path, OpenFor purpose);

}  // namespace torvane::posix
