#pragma once

#include <cstddef>
#include <string_view>

namespace torvane {

// Where the name next occurs in the text from `from` on, ASCII letters compared without regard
// to case as resolvers compare names, or npos. An add reads the whole hosts file, which may be
// large, to find the lines that name its domain; this looks at several bytes at once, so that
// the search costs a fraction of reading the file.
std::size_t FindHostName(std::string_view text, std::string_view name, std::size_t from = 0);

}  // namespace torvane
