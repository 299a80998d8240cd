#include "fixed_patterns.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <experimental/simd>

#include "hosts_constants.h"

namespace torvane {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsLetterOrDigit(char16_t c) {
    return IsLetter(c) || IsDigit(c);
}

// [A-Za-z0-9\-\.]
bool IsNameCharacter(char16_t c) {
    return IsLetterOrDigit(c) || c == u'-' || c == u'.';
}

// [\43-\176]: "#" to "~"
bool IsTailCharacter(char16_t c) {
    return c >= u'#' && c <= u'~';
}

namespace stdx = std::experimental;
using Units = stdx::native_simd<char16_t>;
using Mask = Units::mask_type;
constexpr std::size_t Width = Units::size();

Units Load(const char16_t* at) {
    return Units(at, stdx::element_aligned);
}

Mask LettersOrDigits(const Units& units) {
    const Units folded = units | Units(0x20);  // a capital onto its small letter
    return (folded >= Units(u'a') && folded <= Units(u'z')) ||
           (units >= Units(u'0') && units <= Units(u'9'));
}

Mask NameCharacters(const Units& units) {
    return LettersOrDigits(units) || units == Units(u'-') || units == Units(u'.');
}

Mask TailCharacters(const Units& units) {
    return units >= Units(u'#') && units <= Units(u'~');
}

// Where the first character that is no name character stands, or the size: a block of
// characters at a time, as a long text needs.
std::size_t NamePartEnd(std::u16string_view text) {
    std::size_t at = 0;
    for (; at + Width <= text.size(); at += Width) {
        const Mask names = NameCharacters(Load(text.data() + at));
        if (!stdx::all_of(names)) {
            return at + static_cast<std::size_t>(stdx::find_first_set(!names));
        }
    }
    while (at < text.size() && IsNameCharacter(text[at])) {
        ++at;
    }
    return at;
}

// Where the run of tail characters that ends the text begins.
std::size_t TailStart(std::u16string_view text) {
    std::size_t at = text.size();
    for (; at >= Width; at -= Width) {
        const Mask tail = TailCharacters(Load(text.data() + at - Width));
        if (!stdx::all_of(tail)) {
            return at - Width + static_cast<std::size_t>(stdx::find_last_set(!tail)) + 1;
        }
    }
    while (at > 0 && IsTailCharacter(text[at - 1])) {
        --at;
    }
    return at;
}

// The next dot from `from` on, before `end`, or `end`.
std::size_t NextDot(std::u16string_view text, std::size_t from, std::size_t end) {
    std::size_t at = from;
    for (; at + Width <= end; at += Width) {
        const Mask dots = Load(text.data() + at) == Units(u'.');
        if (stdx::any_of(dots)) {
            return at + static_cast<std::size_t>(stdx::find_first_set(dots));
        }
    }
    while (at < end && text[at] != u'.') {
        ++at;
    }
    return at;
}

// ^[A-Za-z0-9][A-Za-z0-9\-\.]+[A-Za-z0-9]\.[A-Za-z]{2,}[\43-\176]*$: some dot such that the
// text before it is three or more name characters that begin and end with a letter or digit,
// two letters follow it, and everything after those lies between "#" and "~".
bool MatchesDomain(std::u16string_view text) {
    const std::size_t size = text.size();
    if (size < 6 || !IsLetterOrDigit(text[0])) {
        return false;
    }
    // The dot stands within the name characters that begin the text, and the characters from
    // the third after it on are tail characters.
    const std::size_t names = NamePartEnd(text);
    const std::size_t tail = TailStart(text);
    const std::size_t end = std::min(names, size - 2);
    for (std::size_t dot = NextDot(text, std::max<std::size_t>(3, tail > 3 ? tail - 3 : 0), end);
         dot < end; dot = NextDot(text, dot + 1, end)) {
        if (IsLetterOrDigit(text[dot - 1]) && IsLetter(text[dot + 1]) && IsLetter(text[dot + 2])) {
            return true;
        }
    }
    return false;
}

// 0|[1-9]\d?|[0-1]\d{2}|2[0-4]\d|25[0-5]
bool IsAddressNumber(std::u16string_view number) {
    if (!std::all_of(number.begin(), number.end(), IsDigit)) {
        return false;
    }
    switch (number.size()) {
        case 1:
            return true;
        case 2:
            return number[0] != u'0';
        case 3:
            return number[0] <= u'1' ||
                   (number[0] == u'2' &&
                    (number[1] <= u'4' || (number[1] == u'5' && number[2] <= u'5')));
        default:
            return false;
    }
}

// Four numbers separated by dots and nothing else: fifteen characters at most.
bool MatchesAddress(std::u16string_view text) {
    if (text.size() > 15) {
        return false;
    }
    std::size_t start = 0;
    for (int number = 0; number < 4; ++number) {
        const std::size_t dot = number < 3 ? text.find(u'.', start) : text.size();
        if (dot == std::u16string_view::npos || !IsAddressNumber(text.substr(start, dot - start))) {
            return false;
        }
        start = dot + 1;
    }
    return true;
}

bool SamePattern(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

std::optional<bool> MatchFixedPattern(std::u16string_view pattern, std::u16string_view text) {
    if (SamePattern(pattern, DomainPattern)) {
        return MatchesDomain(text);
    }
    if (SamePattern(pattern, AddressPattern)) {
        return MatchesAddress(text);
    }
    return std::nullopt;
}

}  // namespace torvane
