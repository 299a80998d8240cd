#pragma once

#include <string>
#include <vector>

namespace torvane {

// The exit statuses of torvane-hosts.
enum ExitStatus : int {
    Done = 0,
    Failed = 1,       // reading or writing failed; the file was left as it was
    Refused = 2,      // the input was refused with the core's message; nothing was written
    WouldChange = 3,  // --check: the change would change the file; nothing was written
    UsageFault = 64,
};

// What the program prints and how it ends.
struct CommandResult {
    int status = Done;
    std::u16string out;  // standard output
    std::u16string err;  // standard error
    // The output is what was asked for (list, --help, --version), so the command failed when
    // it cannot be written; after a change it only reports what was done.
    bool outputIsTheResult = false;
};

// Runs the command that the arguments (after the program's name) name. A change that fails for
// lack of rights is made again with rights where the system lets the program ask (elevation.h).
CommandResult RunCommandLine(const std::vector<std::u16string>& arguments);

}  // namespace torvane
