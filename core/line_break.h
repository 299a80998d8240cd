#pragma once

#include <string_view>

namespace torvane {

// The break that ends every line Torvane writes: CR LF on Windows, LF elsewhere, as each
// system's own tools write their text files.
extern const std::u16string_view LineBreak;

}  // namespace torvane
