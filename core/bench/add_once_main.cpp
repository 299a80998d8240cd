// One add, as the command line makes it, in a process of its own, so that the benchmark can
// read what the whole process held at its peak. Prints the peak resident set in KiB before the
// add and after it; exits 1 when the add was refused or failed.
#include <cstdio>
#include <exception>
#include <string>

#include "code_page.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "peak_memory.h"

int main(int argc, char** argv) {
    using namespace torvane;
    if (argc != 4) {
        std::fputs("usage: torvane_add_once HOSTS-FILE DOMAIN ADDRESS\n", stderr);
        return 64;
    }
    const long before = bench::PeakResidentKib();
    try {
        const ChangeOutcome outcome =
            AddIpv4OrIpv6Mapping(FromUtf8(argv[2]), FromUtf8(argv[3]), FromUtf8(argv[1]));
        if (outcome.message != MappingAddedMessage()) {
            std::fprintf(stderr, "%s\n", ToUtf8(outcome.message).c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%ld %ld\n", before, bench::PeakResidentKib());
    return 0;
}
