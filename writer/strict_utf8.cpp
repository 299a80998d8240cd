#include "strict_utf8.h"

namespace torvane {

std::optional<Utf8Fault> FindUtf8Fault(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0, C1 and F5 to F7 have the shape of a lead byte; decoding them tells the reason
        // (overlong, too large) better than calling them invalid bytes.
        const std::size_t length = lead < 0xC0   ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF8 ? 4
                                                 : 0;
        if (length == 0) {
            return Utf8Fault{i, lead < 0xC0 ? "a continuation byte without a lead byte"
                                            : "a byte that never appears in UTF-8"};
        }
        char32_t cp = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k == bytes.size() ||
                (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return Utf8Fault{i, "a sequence cut short"};
            }
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
        }
        static constexpr char32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < Minimum[length]) {
            return Utf8Fault{i, "an overlong encoding"};
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            return Utf8Fault{i, "a surrogate code point"};
        }
        if (cp > 0x10FFFF) {
            return Utf8Fault{i, "a code point above U+10FFFF"};
        }
        i += length;
    }
    return std::nullopt;
}

}  // namespace torvane
