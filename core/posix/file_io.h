#pragma once

// Whole reads, whole writes and syncs, each retried on EINTR; they return the error of the
// first call that failed instead of throwing, so that callers can report it as their own step.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace torvane::posix {

std::error_code LastError();
std::error_code ErrorOf(std::errc code);

// Writes everything from the offset, or at the current position (the end under O_APPEND, or
// a device) when the offset is negative.
std::error_code WriteAll(int fd, std::string_view bytes, off_t offset);
// The pieces one after another, as one content.
std::error_code WriteAll(int fd, std::span<const std::string_view> pieces, off_t offset);

// Writes the bytes over the file's content from its start, cuts it to their length and syncs.
std::error_code OverwriteAndSync(int fd, std::string_view bytes);
std::error_code OverwriteAndSync(int fd, std::span<const std::string_view> pieces);

// Reads the whole file from its start.
std::error_code ReadAll(int fd, std::string& out);

// The same into memory that is not cleared first, so that a large file costs one copy: `size`
// bytes of `out` hold the content.
std::error_code ReadAll(int fd, std::unique_ptr<char[]>& out, std::size_t& size);

// The data and the metadata.
std::error_code SyncFile(int fd);

// The data and the size, without the times that a full sync would also write.
std::error_code SyncData(int fd);

// Makes a rename or a removal in the folder survive a power cut. File systems that cannot
// sync a folder say EINVAL; there is nothing more to do on them.
std::error_code SyncFolder(int folder);

}  // namespace torvane::posix
