#include "name_search.h"

#include <experimental/simd>

#include "hosts_lines.h"

namespace torvane {

namespace {

namespace stdx = std::experimental;
using Bytes = stdx::native_simd<unsigned char>;

// Setting this bit folds an ASCII capital onto its small letter. Other bytes may fold onto
// each other too ('_' onto DEL); candidates are compared exactly afterwards.
constexpr unsigned char Fold = 0x20;

unsigned char Folded(char c) {
    return static_cast<unsigned char>(static_cast<unsigned char>(c) | Fold);
}

Bytes Load(const char* at) {
    return Bytes(reinterpret_cast<const unsigned char*>(at), stdx::element_aligned);
}

}  // namespace

std::size_t FindHostName(std::string_view text, std::string_view name, std::size_t from) {
    const std::size_t length = name.size();
    if (length == 0 || from > text.size() || text.size() - from < length) {
        return length == 0 && from <= text.size() ? from : std::string_view::npos;
    }
    const std::size_t last = text.size() - length;  // the last place where the name fits
    std::size_t at = from;
    if (length >= 2) {
        // A block of candidates at a time: those whose first, second and last bytes fit. The
        // second byte keeps lines such as "name.test" from passing for "abc.test" everywhere.
        const Bytes first(Folded(name[0]));
        const Bytes second(Folded(name[1]));
        const Bytes end(Folded(name[length - 1]));
        const Bytes fold(Fold);
        constexpr std::size_t Width = Bytes::size();
        for (; at + Width - 1 <= last; at += Width) {
            const char* block = text.data() + at;
            const auto fits = ((Load(block) | fold) == first) &&
                              ((Load(block + 1) | fold) == second) &&
                              ((Load(block + length - 1) | fold) == end);
            if (!stdx::any_of(fits)) {
                continue;
            }
            const auto firstLane = static_cast<std::size_t>(stdx::find_first_set(fits));
            for (std::size_t lane = firstLane; lane < Width; ++lane) {
                if (fits[lane] && SameHostName(text.substr(at + lane, length), name)) {
                    return at + lane;
                }
            }
        }
    }
    for (; at <= last; ++at) {
        if (SameHostName(text.substr(at, length), name)) {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace torvane
