#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace torvane {

// Why and where bytes stop being UTF-8.
struct Utf8Fault {
    std::size_t offset;       // of the first byte of the bad sequence
    std::string_view reason;  // English, e.g. "an overlong encoding"
};

// Checks bytes against UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates
// (U+D800 to U+DFFF), nothing above U+10FFFF, no cut-short sequences. The core decodes
// leniently, turning such bytes into U+FFFD; the writer checks first so that what it writes
// is exactly what was sent, or nothing. Returns nothing when the bytes are UTF-8.
std::optional<Utf8Fault> FindUtf8Fault(std::string_view bytes);

}  // namespace torvane
