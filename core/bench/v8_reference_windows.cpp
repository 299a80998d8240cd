#include "v8_reference.h"

namespace torvane::bench {

// The comparison runs where the benchmarks are measured, on Linux.
V8Time TimeWithV8(std::u16string_view, std::u16string_view, int) {
    return {std::nullopt, "V8 is compared on Linux only"};
}

}  // namespace torvane::bench
