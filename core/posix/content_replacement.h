#pragma once

#include <span>
#include <string_view>

#include "locked_file.h"

namespace torvane::posix {

// Replaces the whole content of the locked file with the bytes. Where it can, the new content
// is written beside the file and renamed over it, so a failure leaves the old file whole; where
// the file cannot be replaced (a mount point, several hard links, a foreign owner, a folder
// that takes no new file), it is rewritten in place, with the old content kept in a recovery
// copy until the new one is on disk. Throws WriteError.
void ReplaceContent(std::u16string_view path, LockedFile& file, std::string_view bytes);
// The same with the new content in pieces, written one after another, never joined.
void ReplaceContent(std::u16string_view path, LockedFile& file,
                    std::span<const std::string_view> pieces);

}  // namespace torvane::posix
