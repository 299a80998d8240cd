#pragma once

#include <windows.h>

#include <string_view>

#include "unique_handle.h"

namespace torvane::windows {

// The file that a path names, open for reading and writing under the writers' lock, after the
// leftovers of an interrupted write were dealt with. The lock holds until the handle closes.
struct LockedFile {
    UniqueHandle handle;
    BY_HANDLE_FILE_INFORMATION info{};  // taken under the lock; not for a device
    bool disk = true;                   // else a device such as NUL, which takes no lock
};

// Creates the file when it is missing. Throws WriteError.
LockedFile OpenLocked(std::u16string_view path);

}  // namespace torvane::windows
