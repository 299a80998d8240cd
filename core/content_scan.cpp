#include "content_scan.h"

#include <bit>
#include <experimental/simd>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {

namespace {

namespace stdx = std::experimental;
using Bytes = stdx::native_simd<unsigned char>;
constexpr std::size_t Width = Bytes::size();

// Setting this bit folds an ASCII capital onto its small letter. Other bytes fold onto each
// other too; a place found is looked at exactly afterwards.
constexpr unsigned char Fold = 0x20;

unsigned char Folded(char c) {
    return static_cast<unsigned char>(static_cast<unsigned char>(c) | Fold);
}

Bytes Load(const char* at) {
    return Bytes(reinterpret_cast<const unsigned char*>(at), stdx::element_aligned);
}

constexpr unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::size_t CountLineBreaks(std::string_view bytes) {
    std::size_t count = 0;
    std::size_t at = 0;
    const Bytes lf(Byte('\n'));
    while (bytes.size() - at >= Width) {
        // Each lane counts up to 255 before the lanes are added up.
        Bytes lanes(0);
        for (int block = 0; block < 255 && bytes.size() - at >= Width; ++block, at += Width) {
            stdx::where(Load(bytes.data() + at) == lf, lanes) += 1;
        }
        for (std::size_t lane = 0; lane < Width; ++lane) {
            count += lanes[lane];
        }
    }
    for (; at < bytes.size(); ++at) {
        count += bytes[at] == '\n' ? 1u : 0u;
    }
    return count;
}

NameScan::NameScan(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name.size() >= 2) {
            const unsigned pair = (unsigned{Folded(name[0])} << 8) | Folded(name[1]);
            pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
            continue;
        }
        for (const char end : {' ', '\t', '\r', '\v', '\f', '#', '\n'}) {
            const unsigned pair =
                (unsigned{Folded(name.empty() ? end : name[0])} << 8) | Folded(end);
            pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
        }
    }
}

std::size_t NameScan::Next(std::string_view text, std::size_t from, std::size_t& breaks) const {
    std::size_t at = from;
#if defined(__SSE2__)
    // A block of places at a time, each with the two bytes after it in reach: the blanks among
    // them, but a CR before its LF, are looked at one by one, and the LF counted.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i vt = _mm_set1_epi8('\v');
    const __m128i ff = _mm_set1_epi8('\f');
    const __m128i lf = _mm_set1_epi8('\n');
    constexpr std::size_t Block = 16;
    // The LF of up to 255 blocks are counted in each byte of `lfs`, then added up.
    __m128i lfs = _mm_setzero_si128();
    int counted = 0;
    const auto addUp = [&] {
        const __m128i sums = _mm_sad_epu8(lfs, _mm_setzero_si128());
        breaks += static_cast<std::size_t>(_mm_extract_epi16(sums, 0) + _mm_extract_epi16(sums, 4));
        lfs = _mm_setzero_si128();
        counted = 0;
    };
    for (; text.size() >= Block + 2 && at <= text.size() - Block - 2; at += Block) {
        const char* block = text.data() + at;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
        const __m128i blanks = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, vt), _mm_cmpeq_epi8(bytes, ff))),
            _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr)));
        const __m128i blockLfs = _mm_cmpeq_epi8(bytes, lf);
        for (auto lanes = static_cast<unsigned>(_mm_movemask_epi8(blanks)); lanes != 0;
             lanes &= lanes - 1) {
            const auto lane = static_cast<unsigned>(std::countr_zero(lanes));
            if (Starts(Folded(block[lane + 1]), Folded(block[lane + 2]))) {
                addUp();
                const auto before = static_cast<unsigned>(_mm_movemask_epi8(blockLfs));
                breaks += static_cast<std::size_t>(std::popcount(before & ((1u << lane) - 1)));
                return at + lane;
            }
        }
        lfs = _mm_sub_epi8(lfs, blockLfs);  // a match is all ones, minus one
        if (++counted == 255) {
            addUp();
        }
    }
    addUp();
#endif
    for (; at < text.size(); ++at) {
        if (IsBlank(text[at]) &&
            (at + 1 >= text.size() ||
             Starts(Folded(text[at + 1]), at + 2 < text.size() ? Folded(text[at + 2]) : Fold))) {
            return at;
        }
        breaks += text[at] == '\n' ? 1u : 0u;
    }
    return std::string_view::npos;
}

}  // namespace torvane
