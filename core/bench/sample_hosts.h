#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::bench {

// The line that sample hosts files are made of; every sample size is a multiple of its length.
inline constexpr std::string_view SampleHostsLine = "10.0.0.1\tname.test\r\n";

// A hosts file of exactly `bytes` bytes of whole sample lines in the folder, with real data on
// disk, so that an add meets it as it would meet a real hosts file of that size. A file of that
// name and size is taken as it is.
std::string SampleHostsFile(const std::string& folder, std::string_view name, std::int64_t bytes);

// Cuts a sample file that an add grew back to `bytes` and turns its first address to the other
// of two (10.0.0.1, 10.0.0.2), on disk: its history then finds at the next add a file changed
// outside, never the content that its newest change began from, which it would take for a
// change never written and take back. Each add after a cut is so one appended record.
void CutBackSampleHostsFile(const std::string& file, std::int64_t bytes);
// Puts the file's data on disk now, so that writing back a hundred megabytes in the background
// does not slow down the changes being timed.
void FlushToDisk(const std::string& file);

}  // namespace torvane::bench
