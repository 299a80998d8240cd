#pragma once

// Passes over a large content that look at several bytes at once, for the set verbs, which
// must find the few lines they change among millions that they leave alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// How many LF the bytes hold.
std::size_t CountLineBreaks(std::string_view bytes);

// Where a field may begin that is one of the names: a blank (space, tab, CR, vertical tab,
// form feed) followed by a name's first two bytes, ASCII letters without regard to case (a
// name of one byte followed by a byte that ends a field). Never wrong when it finds nothing
// before a place; a place found may be no name at all.
class NameScan {
  public:
    explicit NameScan(const std::vector<std::string>& names);
    // The first such blank at or after `from`, or npos.
    std::size_t Next(std::string_view text, std::size_t from) const;

  private:
    bool Starts(unsigned char first, unsigned char second) const {
        const unsigned pair = (unsigned{first} << 8) | second;
        return ((pairs_[pair / 64] >> (pair % 64)) & 1) != 0;
    }

    std::array<std::uint64_t, 65536 / 64> pairs_{};  // of folded bytes
};

}  // namespace torvane
