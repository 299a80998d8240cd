// torvane-hosts: the command line of Torvane, for scripts and terminals. It adds and removes
// mappings, lists them, resets the hosts file and undoes the last reset; see HelpText().
#include "console.h"
#include "hosts_command.h"
#include "message_language.h"

int main(int argc, char** argv) {
    torvane::UseUsersMessageLanguage();
    const torvane::CommandResult result =
        torvane::RunCommandLine(torvane::ProgramArguments(argc, argv));
    int status = result.status;
    if (!torvane::WriteStandardOutput(result.out) && result.outputIsTheResult) {
        torvane::WriteStandardError(
            torvane::Tr("The result cannot be written: standard output is not writable.\n"));
        status = torvane::Failed;
    }
    torvane::WriteStandardError(result.err);
    return status;
}
