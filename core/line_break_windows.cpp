#include "line_break.h"

namespace torvane {

const std::u16string_view LineBreak = u"\r\n";

}  // namespace torvane
