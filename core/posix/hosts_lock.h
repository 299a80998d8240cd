#pragma once

#include <string_view>

namespace torvane::posix {

// Takes the locks under which one writer at a time changes the file behind fd, which is open
// for writing. It waits as long as it takes for another writer: a lock that only a process
// allowed to write the file can hold, such as another copy of this program. A lock of a
// program that may only read the file (any user can take one) is waited out for at most
// ForeignLockWait(), after which it throws WriteError saying that another program holds the
// file. Either way nothing has been written yet.
void LockForWriting(std::u16string_view path, int fd);

}  // namespace torvane::posix
