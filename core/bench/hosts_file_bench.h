#pragma once

namespace torvane::bench {

// AddMapping on hosts files of 1 KB, 1 MB and 100 MB, whose cost grows with the size at the
// speed of one read of the file, and ResetHostsFile with the stock text.
void RegisterHostsFileBenchmarks();

}  // namespace torvane::bench
