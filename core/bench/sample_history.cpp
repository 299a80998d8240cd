/*
 * Brings a sample hosts file's history to a requested change number by making real adds. Each
 * round adds the same mapping and cuts the file back to 1,000 bytes, which takes the mapping out
 * again for the next round. The newest number, read back from the history, decides when to stop.
 */
#include "sample_history.h"

#include <filesystem>
#include <stdexcept>

#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "sample_hosts.h"

namespace torvane::bench {

std::uint64_t NewestChange(std::u16string_view hostsPath) {
    // Read against a content that no file has, so that no change is taken for never written.
    const HistoryView view = ReadHistory(hostsPath, ContentId{}, HistoryTrust::Own);
    if (view.damage) {
        throw std::runtime_error("the history of a sample file cannot be read");
    }
    // Where no entry is left, the number that changes were dropped through still counts, so the
    // result does not fall back to 0.
    return view.entries.empty() ? view.droppedThrough : view.entries.back().record.number;
}

std::string SampleHostsFileWithHistory(const std::string& folder, std::string_view name,
                                       std::uint64_t changes) {
    constexpr std::int64_t Bytes = 1'000;
    const std::string hosts = SampleHostsFile(folder, name, Bytes);
    const std::u16string hostsPath = std::filesystem::path(hosts).u16string();
    // A history already at the number or past it gets no further add.
    while (NewestChange(hostsPath) < changes) {
        if (AddMapping(u"abc.test", u"127.0.0.1", hostsPath) != MappingAddedMessage()) {
            throw std::runtime_error("AddMapping did not add the sample mapping");
        }
        CutBackSampleHostsFile(hosts, Bytes);
    }
    return hosts;
}

std::uintmax_t HistoryBytes(std::u16string_view hostsPath) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(HistoryFolderPath(hostsPath)))) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
        }
    }
    return bytes;
}

}  // namespace torvane::bench
