#pragma once

#include <string_view>

namespace torvane {

// True when the ECMAScript-style pattern (case-insensitive, "^"/"$" at the very ends only)
// finds a match in the text. Throws PatternError when the pattern does not compile or the
// matcher cannot decide; it never answers false for those.
bool TestPattern(std::u16string_view pattern, std::u16string_view text);

}  // namespace torvane
