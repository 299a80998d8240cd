#pragma once

// The add's two patterns, DomainPattern and AddressPattern, read without the regular-expression
// engine: each text is matched in one pass (or a few) over its characters, exactly as the
// engine reads those patterns (case-insensitive, "^" and "$" at the very ends, "\d" and the
// letter classes ASCII only). The engine's matcher spends most of a long text retrying where a
// name part might end; the text's shape decides that at once.

#include <optional>
#include <string_view>

namespace torvane {

// Whether the text matches the pattern, or nothing when the pattern is neither of the two.
std::optional<bool> MatchFixedPattern(std::u16string_view pattern, std::u16string_view text);

}  // namespace torvane
