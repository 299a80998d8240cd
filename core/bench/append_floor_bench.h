#pragma once

#include "goal_reporter.h"

namespace torvane::bench {

// AddMapping, which records every change in the file's history, against the least that an add
// with its record must do (open, lock, read the file as a stream of 1 MB pieces and search each
// for the domain, a small append to another file with its data sync, one write, a data sync,
// close), the two interleaved in one run so that the machine's load weighs on both alike: on
// the disk in a folder as full as /etc with a file of 1 KB and of 100 MB, and on a tmpfs, where
// the syncs cost nothing and every other call shows.
void RegisterAppendFloorBenchmarks(GoalReporter& goals);

}  // namespace torvane::bench
