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

// Puts the file's data on disk now, so that writing back a hundred megabytes in the background
// does not slow down the changes being timed.
void FlushToDisk(const std::string& file);

}  // namespace torvane::bench
