#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvane::bench {

// What V8's RegExp (through Node.js) takes for one test of the text.
struct V8Time {
    std::optional<double> seconds;  // per call; nothing when it was not measured
    std::string note;               // why not, or that V8 did not finish in time
};

// Runs node on the pattern and the text, for at most `limitSeconds`. Where V8 does not finish
// in time, the limit is given as its time, with a note saying so.
V8Time TimeWithV8(std::u16string_view pattern, std::u16string_view text, int limitSeconds);

}  // namespace torvane::bench
