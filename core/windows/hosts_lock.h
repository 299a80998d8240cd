#pragma once

#include <windows.h>

#include <string_view>

namespace torvane::windows {

// Takes the lock under which one writer at a time changes the file behind the handle: an
// exclusive lock on one byte far beyond any content, as Windows locks are mandatory and a lock
// on the data itself would block every reader of the hosts file (the DNS Client service among
// them) while a line is added. Any program that may open the file may take that lock and keep
// it, so the wait is bounded: after 5 seconds it throws WriteError saying that another program
// holds the file. Either way nothing has been written yet.
void LockForWriting(std::u16string_view path, HANDLE file);

}  // namespace torvane::windows
