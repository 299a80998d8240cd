#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace torvane::bench {

using Milliseconds = std::chrono::duration<double, std::milli>;

// How long PROGRAM takes from its start until its first window is on the screen: mapped and
// drawn, as the first X Damage report on a mapped top-level window says. Watches the display
// that DISPLAY names, where nothing else may create or map windows meanwhile (a bare server
// without a window manager, such as Xvfb), runs PROGRAM with ENVIRONMENT (NAME=VALUE) and its
// output thrown away, and ends it afterwards. Throws std::runtime_error when the display or its
// Damage extension is missing, or the window does not show within 30 s.
Milliseconds TimeToFirstMap(const std::string& program,
                            const std::vector<std::string>& environment);

}  // namespace torvane::bench
