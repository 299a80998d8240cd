#pragma once

#include <string_view>

#include "locked_file.h"

namespace torvane::windows {

// Replaces the whole content of the locked file with the bytes, under the lock, so that a
// reset waits for appenders and they for it. Where it can, the new content is written beside
// the file and swapped in with ReplaceFileW, which keeps the file's attributes and access
// rights, so a failure leaves the old file whole; where the file cannot be swapped (several
// hard links, another program holds it open without allowing that, a folder that takes no new
// file), it is rewritten in place, with the old content kept in a recovery copy until the new
// one is on disk, and the handle is closed. Throws WriteError.
void ReplaceContent(std::u16string_view path, LockedFile& file, std::string_view bytes);

}  // namespace torvane::windows
