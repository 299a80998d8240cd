#include "console.h"

#include <unistd.h>

#include <cerrno>

#include "code_page.h"

namespace torvane {

namespace {

bool WriteAll(int fd, std::u16string_view text) {
    const std::string bytes = ToSystemCodePage(text);
    std::string_view left = bytes;
    while (!left.empty()) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// The arguments come in the locale's encoding, which on Linux is UTF-8.
std::vector<std::u16string> ProgramArguments(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(FromSystemCodePage(argv[i]));
    }
    return arguments;
}

bool WriteStandardOutput(std::u16string_view text) {
    return WriteAll(STDOUT_FILENO, text);
}

bool WriteStandardError(std::u16string_view text) {
    return WriteAll(STDERR_FILENO, text);
}

void UseBinaryStandardInput() {}  // no text mode to leave

}  // namespace torvane
