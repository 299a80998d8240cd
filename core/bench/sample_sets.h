#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::bench {

// The set of the samples below, and how many names it maps.
inline constexpr std::string_view SampleSet = "bench";
inline constexpr int SampleSetNames = 100;

// A hosts file of `bytes` bytes of sample lines (SampleHostsLine) in the folder, followed by the
// set SampleSet, off, of SampleSetNames names. Among the sample lines, spread evenly, one line in
// ten (at most 100 of them) maps one of the set's names to another address, half of them beside
// a name of their own, so that switching the set on takes names as a user's set does: whole
// lines, and lines that keep a name.
std::string SampleHostsFileWithSet(const std::string& folder, std::string_view name,
                                   std::int64_t bytes);

}  // namespace torvane::bench
