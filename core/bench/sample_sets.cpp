/*
 * Writes a hosts file in one pass: plain sample lines with some set names mixed in, then the set's
 * own block, switched off. The names in the lines and in the block come from the same helper, so
 * they match exactly. The file is written anew at each call and flushed before its path is
 * returned.
 */
#include "sample_sets.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sample_hosts.h"

namespace torvane::bench {

namespace {

std::string SetName(int i) {
    return "set-" + std::to_string(i) + ".test";
}

}  // namespace

std::string SampleHostsFileWithSet(const std::string& folder, std::string_view name,
                                   std::int64_t bytes) {
    const std::string file = (std::filesystem::path(folder) / name).string();
    const auto lines = static_cast<std::size_t>(bytes) / SampleHostsLine.size();
    const std::size_t taken = std::min<std::size_t>(100, lines / 10);
    // 1,000 bytes are 50 lines: 5 are taken, one in every 10, at indexes 5, 15, 25, 35 and 45.
    // Under 10 lines none is taken, and the check of named against taken keeps the division by
    // taken from running.
    const std::size_t every = taken > 0 ? lines / taken : lines + 1;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Written a block of lines at a time: a 100 MB file takes a fraction of a second.
    std::string block;
    std::size_t named = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % every == every / 2 && named < taken) {
            // Spreads the taken lines over the whole set: with 5 taken, names 0, 20, 40, 60 and
            // 80.
            const int n = static_cast<int>(named * SampleSetNames / taken);
            block +=
                "10.0.0.2\t" + SetName(n) +
                (named % 2 == 0 ? " own-" + std::to_string(n) + ".test\r\n" : std::string("\r\n"));
            ++named;
        } else {
            block += SampleHostsLine;
        }
        if (block.size() >= (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    block += "#[torvane-set " + std::string(SampleSet) + " off]\r\n";
    for (int i = 0; i < SampleSetNames; ++i) {
        block += "#[off]10.0.1." + std::to_string(i + 1) + "\t" + SetName(i) + "\r\n";
    }
    block += "#[torvane-set-end " + std::string(SampleSet) + "]\r\n";
    out << block;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
    FlushToDisk(file);
    return file;
}

}  // namespace torvane::bench
