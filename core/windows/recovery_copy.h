#pragma once

// The old content of a file that is rewritten in place waits in "<name>.torvane-recovery"
// beside it until the new content is on disk. A copy found there means that a rewrite never
// finished: the copy holds the old content, whole and on disk, and is put back before anything
// else is written. Windows files carry no mark of a rewrite, so every add and reset looks.

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace torvane::windows {

// Saves the file's content as its recovery copy, on disk. The copy appears under its name only
// once it is whole, so a recovery never puts back half a file. Returns false when the folder
// takes no new file from us, and throws WriteError for any other failure, or when something
// that we did not leave holds the temporary name.
bool SaveRecoveryCopy(std::u16string_view path, HANDLE file, const std::wstring& target);

// Puts back the content of a recovery copy beside the file, if there is one, and removes the
// copy. Only a missing copy means there is none: one that cannot be read, or that this program
// did not make, throws WriteError with nothing changed.
void PutBackRecoveryCopy(std::u16string_view path, HANDLE file, const std::wstring& target);

// Removes the recovery copy once the new content is on disk. Returns the error when it stays.
std::error_code DropRecoveryCopy(const std::wstring& target);

}  // namespace torvane::windows
