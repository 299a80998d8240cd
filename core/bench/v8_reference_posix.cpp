#include "v8_reference.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "code_page.h"
#include "temp_folder.h"

#ifndef TORVANE_V8_SCRIPT
#error "TORVANE_V8_SCRIPT names v8_pattern_times.js"
#endif

namespace torvane::bench {

namespace {

// The exit status of `timeout` when the command ran out of time.
constexpr int TimedOut = 124;

}  // namespace

V8Time TimeWithV8(std::u16string_view pattern, std::u16string_view text, int limitSeconds) {
    const testsupport::TempFolder folder;
    const std::string patternFile = folder.File("pattern");
    const std::string textFile = folder.File("text");
    testsupport::WriteBytes(patternFile, ToUtf8(pattern));
    testsupport::WriteBytes(textFile, ToUtf8(text));
    const std::string command = "timeout --kill-after=5 " + std::to_string(limitSeconds) +
                                " node '" TORVANE_V8_SCRIPT "' '" + patternFile + "' '" + textFile +
                                "' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) {
        return {std::nullopt, "node did not start"};
    }
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    const int status = ::pclose(out);
    if (WIFEXITED(status) && WEXITSTATUS(status) == TimedOut) {
        return {static_cast<double>(limitSeconds),
                "V8 did not finish one call in " + std::to_string(limitSeconds) + " s"};
    }
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {std::nullopt, "node (Node.js) is not installed or failed"};
    }
    return {std::stod(line), {}};
}

}  // namespace torvane::bench
