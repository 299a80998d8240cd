#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace torvane {

enum class Command { Add, Remove, List, Reset, Restore, Help, Version };

// What the command line asks for.
struct Invocation {
    Command command = Command::Help;
    std::u16string hostsPath;              // the --file PATH, else the system's hosts file
    std::vector<std::u16string> operands;  // as many as the command takes
};

// The command line does not say what to do; the message names what is wrong.
class UsageError : public Error {
  public:
    using Error::Error;
};

// Reads the arguments after the program's name:
//     [--file PATH] add DOMAIN ADDRESS | remove DOMAIN | list | reset | restore
//     --help | --version   (alone)
// Throws UsageError.
Invocation ParseCommandLine(const std::vector<std::u16string>& arguments);

// The synopsis, the commands, the options and the exit statuses, for --help.
std::u16string HelpText();

// The synopsis and where to find more, after a usage error.
std::u16string UsageHint();

// "torvane-hosts <version>", for --version.
std::u16string VersionText();

}  // namespace torvane
