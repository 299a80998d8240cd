#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::bench {

// The number of the newest change that the history beside the file keeps, 0 when it keeps
// none: an add that recorded one change, appended, makes it one more. Throws when the history
// cannot be read.
std::uint64_t NewestChange(std::u16string_view hostsPath);

// A 1 KB sample hosts file of the name in the folder, whose history adds recorded until its
// newest change is `changes`; returns its path. SampleHostsFile then makes it the size under
// test, which its history sees as a change made outside.
std::string SampleHostsFileWithHistory(const std::string& folder, std::string_view name,
                                       std::uint64_t changes);

// The bytes of every file in the history's folder: the log, what undoes a large change, and
// anything left there.
std::uintmax_t HistoryBytes(std::u16string_view hostsPath);

}  // namespace torvane::bench
