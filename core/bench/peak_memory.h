#pragma once

namespace torvane::bench {

// The peak resident set of this program's own memory in KiB (VmHWM), or -1: getrusage's maximum
// would also count what the process held before it became this program.
long PeakResidentKib();

}  // namespace torvane::bench
