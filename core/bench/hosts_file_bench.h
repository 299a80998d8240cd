#pragma once

#include <filesystem>
#include <vector>

#include "goal_summary.h"

namespace torvane::bench {

// Writes the sample hosts files of 1 KB, 1 MB and 100 MB into the directory and registers
// AddMapping on each of them, and ResetHostsFile with DefaultHostsText.
void RegisterHostsFileBenchmarks(const std::filesystem::path& directory);

// Appending must not grow with the file: the 100 MB append within 1.5 times the 1 KB append,
// on the elapsed time of the append alone, which is what the user waits for.
std::vector<RatioGoal> HostsFileGoals();

}  // namespace torvane::bench
