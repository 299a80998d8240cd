#include "content_scan.h"

#include <experimental/simd>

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

std::size_t NameScan::Next(std::string_view text, std::size_t from) const {
    std::size_t at = from;
    // A block of places at a time, each with the two bytes after it in reach: the blanks
    // among them, but a CR before its LF, are looked at one by one.
    const Bytes space(Byte(' '));
    const Bytes tab(Byte('\t'));
    const Bytes cr(Byte('\r'));
    const Bytes vt(Byte('\v'));
    const Bytes ff(Byte('\f'));
    const Bytes lf(Byte('\n'));
    for (; text.size() >= Width + 2 && at <= text.size() - Width - 2; at += Width) {
        const char* block = text.data() + at;
        const Bytes bytes = Load(block);
        auto blanks = bytes == space || bytes == tab || bytes == vt || bytes == ff ||
                      (bytes == cr && Load(block + 1) != lf);
        while (stdx::any_of(blanks)) {
            const auto lane = static_cast<std::size_t>(stdx::find_first_set(blanks));
            if (Starts(Folded(block[lane + 1]), Folded(block[lane + 2]))) {
                return at + lane;
            }
            blanks[lane] = false;
        }
    }
    for (; at < text.size(); ++at) {
        if (IsBlank(text[at]) &&
            (at + 1 >= text.size() ||
             Starts(Folded(text[at + 1]), at + 2 < text.size() ? Folded(text[at + 2]) : Fold))) {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace torvane
