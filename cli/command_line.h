#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace torvane {

enum class Command {
    Add,
    Remove,
    List,
    Reset,
    Restore,
    History,
    HistoryShow,
    Undo,
    Set,  // a set verb that changes the file (operands: the verb's own, after the set verb)
    SetList,
    SetShow,
    Disable,
    Enable,
    Help,
    Version
};

// What the command line asks for.
struct Invocation {
    Command command = Command::Help;
    std::u16string hostsPath;              // the --file PATH, else the system's hosts file
    std::vector<std::u16string> operands;  // as many as the command takes
    bool check = false;                    // --check: say what the change would do, write nothing
    bool json = false;                     // --json: the result as JSON on standard output
    std::optional<std::uint64_t> change;   // history show N, undo N
    std::u16string setVerb;                // set: add, remove, load, on, off, use, delete
};

// The command line does not say what to do; the message names what is wrong.
class UsageError : public Error {
  public:
    using Error::Error;
};

// Reads the arguments after the program's name:
//     [--file PATH] [--check] [--json] add DOMAIN ADDRESS | remove DOMAIN | reset | restore
//     [--file PATH] [--json] list | history [show N]
//     [--file PATH] [--check] [--json] undo [N]
//     [--file PATH] [--check] [--json] set add NAME DOMAIN ADDRESS | set remove NAME DOMAIN |
//         set load NAME FILE | set on|off|use|delete NAME | disable DOMAIN | enable DOMAIN
//     [--file PATH] [--json] set list | set show NAME
//     --help | --version   (alone)
// The options come before the command, in any order, each at most once.
// Throws UsageError.
Invocation ParseCommandLine(const std::vector<std::u16string>& arguments);

// The synopsis, the commands, the options and the exit statuses, for --help.
std::u16string HelpText();

// The synopsis and where to find more, after a usage error.
std::u16string UsageHint();

// "torvane-hosts <version>", for --version.
std::u16string VersionText();

}  // namespace torvane
