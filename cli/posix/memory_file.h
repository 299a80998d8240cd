#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace torvane {

// More than any answer of the writer or message of pkexec and polkit's agent; what lies
// beyond is read and dropped.
inline constexpr std::size_t MaxChildOutputBytes = 1 << 20;

// A file in memory holding `content`, read from its start, that a child's standard input or
// error can be: unlike a pipe it never fills up and stalls a child while this program waits
// for another, and a child that ends without reading it breaks no pipe under this program.
// Invalid when it could not be made.
posix::UniqueFd MemoryFile(const char* name, std::string_view content = {});

// What the file holds from its start, at most MaxChildOutputBytes.
std::string MemoryFileContent(int fd);

}  // namespace torvane
