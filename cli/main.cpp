// torvane-hosts: the command line of Torvane, for scripts and terminals. It adds and removes
// mappings, lists them, resets the hosts file and undoes the last reset; see HelpText().
#include "console.h"
#include "hosts_command.h"

int main(int argc, char** argv) {
    const torvane::CommandResult result =
        torvane::RunCommandLine(torvane::ProgramArguments(argc, argv));
    int status = result.status;
    if (!torvane::WriteStandardOutput(result.out) && result.outputIsTheResult) {
        torvane::WriteStandardError(u"无法写出结果：标准输出不可写。\n");
        status = torvane::Failed;
    }
    torvane::WriteStandardError(result.err);
    return status;
}
