#pragma once

// A file that this program leaves beside the hosts file (the temporary file, the recovery
// copy) is hostile input when found there later: anybody who may write the folder could have
// put another file, or a link to one, under its name.

#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

namespace torvane::windows {

// Opens a file of ours beside the hosts file as it is, not what a link there points to.
HANDLE OpenSibling(const std::wstring& name, DWORD access);

// The owner of the file or folder behind the handle (opened with READ_CONTROL), as the bytes
// of its SID.
std::error_code OwnerOf(HANDLE file, std::vector<unsigned char>& owner);

// Whether the SID is us: the user of this process's token, or the default owner of what it
// creates (for an elevated administrator that is the Administrators group, not the user).
bool IsUs(PSID sid);

// What this program left beside the file is trusted only as a plain file on disk with one
// name, owned by us: not a folder, a link or a second name of some other file.
bool IsOurOwnFile(HANDLE file);

}  // namespace torvane::windows
