#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// A set of 100 names switched on and off through ChangeSets (its record in the history, the
// file replaced and synced), against the least that one whole replacement of the file must do
// (read it, write a new one beside it, a data sync, a rename), the two interleaved in one run
// so that the machine's load weighs on both alike: with 1 KB and 100 MB of lines beside the
// set. And the peak memory of one switch of a 10 MB and a 100 MB file, each in a process of its
// own, against the file's size.
void RegisterSetSwitchBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
