// One switch of a set, as the command line makes it, in a process of its own, so that the
// benchmark can read what the whole process held at its peak. Prints the peak resident set in
// KiB before the switch and after it; exits 1 when the switch was refused or failed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "code_page.h"
#include "hosts_file.h"
#include "peak_memory.h"

int main(int argc, char** argv) {
    using namespace torvane;
    const bool on = argc == 4 && std::strcmp(argv[3], "on") == 0;
    if (argc != 4 || (!on && std::strcmp(argv[3], "off") != 0)) {
        std::fputs("usage: torvane_switch_once HOSTS-FILE SET on|off\n", stderr);
        return 64;
    }
    const long before = bench::PeakResidentKib();
    try {
        SetCommand command;
        command.verb = on ? SetVerb::On : SetVerb::Off;
        command.set = argv[2];
        const ChangeOutcome outcome = ChangeSets(command, FromUtf8(argv[1]));
        if (outcome.code != (on ? OutcomeCode::SwitchedOn : OutcomeCode::SwitchedOff)) {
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
