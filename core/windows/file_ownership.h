#pragma once

// A file that this program leaves beside the hosts file (the temporary file, the recovery
// copy) is hostile input when found there later: anybody who may write the folder could have
// put another file, or a link to one, under its name.

#include <windows.h>

#include <string>

namespace torvane::windows {

// Opens a file of ours beside the hosts file as it is, not what a link there points to.
HANDLE OpenSibling(const std::wstring& name, DWORD access);

// What this program left beside the file is trusted only as a plain file on disk with one
// name, owned by us: not a folder, a link or a second name of some other file. For an elevated
// administrator "us" is also the Administrators group, the default owner of what it creates.
bool IsOurOwnFile(HANDLE file);

}  // namespace torvane::windows
