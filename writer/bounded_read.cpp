#include "bounded_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocol_error.h"

namespace torvane {

std::string ReadAtMost(int fd, std::size_t limit) {
    constexpr std::size_t Chunk = 64 * 1024;
    std::string bytes;
    while (bytes.size() < limit) {
        const std::size_t old = bytes.size();
        const std::size_t want = std::min(Chunk, limit - old);
        bytes.resize(old + want);
        const ssize_t n = ::read(fd, bytes.data() + old, want);
        if (n < 0) {
            bytes.resize(old);
            if (errno == EINTR) {
                continue;
            }
            throw ProtocolError(std::string("cannot read the request: ") + std::strerror(errno));
        }
        bytes.resize(old + static_cast<std::size_t>(n));
        if (n == 0) {
            break;
        }
    }
    return bytes;
}

}  // namespace torvane
