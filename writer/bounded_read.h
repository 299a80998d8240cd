#pragma once

#include <cstddef>
#include <string>

namespace torvane {

// Reads a file descriptor to its end, but never more than limit bytes, so that an endless
// standard input cannot make a root process hold without bound; a caller that needs to know
// the input was too long asks for one byte more than it accepts. Throws ProtocolError when
// reading fails.
std::string ReadAtMost(int fd, std::size_t limit);

}  // namespace torvane
