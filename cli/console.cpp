/*
 * Reads standard input to its end once and keeps the bytes, or the failure, for the life of the
 * process.
 */
#include "console.h"

#include <cstdio>

namespace torvane {

std::optional<std::string> ReadStandardInput() {
    static const std::optional<std::string> bytes = []() -> std::optional<std::string> {
        // Has to come before the first read, or buffered bytes could already have been converted.
        UseBinaryStandardInput();
        std::string read;
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            read.append(buffer, got);
        }
        if (std::ferror(stdin)) {
            return std::nullopt;
        }
        return read;
    }();
    return bytes;
}

}  // namespace torvane
