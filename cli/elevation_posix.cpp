#include "elevation.h"

#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "hosts_path.h"
#include "interrupt_watch.h"
#include "pkexec_failure.h"
#include "pkexec_run.h"
#include "text_agent.h"

namespace torvane {

namespace {

std::string ProgramFolder() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) {
        return {};
    }
    path.resize(static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool NoAgentServed(const PkexecRun& run) {
    return run.exitStatus && IsPkexecFailure(*run.exitStatus) &&
           PkexecFailureOf(*run.exitStatus, run.standardError) == PkexecFailure::NoAgent;
}

}  // namespace

// Only the system's hosts file has a privileged writer; the window asks the same way.
ElevatedOutcome WriteWithRights(const WriterRequest& request, std::u16string_view hostsPath,
                                const WriteError& error) {
    const ElevatedOutcome withoutWriter{
        ElevatedOutcome::Kind::Error, error.Message(), {}, error.Code()};
    if (hostsPath != HostsFilePath) {
        return withoutWriter;
    }
    const std::string writer = WriterProgramPath(ProgramFolder());
    if (writer.empty()) {
        return withoutWriter;
    }
    // Until pkexec and the agent have ended, Ctrl-C and the like end them first.
    InterruptWatch interrupts;
    // As the window asks first: a rule that allows, or the session's agent (a desktop's
    // dialog), answers as ever. pkexec's own text agent stays out: on polkit 122 it fails after
    // a right password.
    std::optional<PkexecRun> run =
        RunPkexec({"--disable-internal-agent"}, writer, request, interrupts);
    interrupts.RaiseCaught();
    if (!run) {
        return withoutWriter;
    }
    const bool terminal = TextAgent::TerminalAvailable();
    if (!NoAgentServed(*run) || !terminal) {
        return OutcomeOfWriterRun(run->exitStatus, run->answer, run->standardError,
                                  terminal ? PasswordPrompt::Terminal : PasswordPrompt::NoTerminal);
    }
    // No agent serves the session, so polkit's text agent asks on the terminal, registered
    // for this process alone. Not as a fallback agent (--fallback): polkit 122 passes over
    // those for a process in no login session (su, a container), and no other agent serves
    // this one anyway. pkexec may use its own agent again where this one could not start.
    std::string agentSaid;
    {
        TextAgent agent(interrupts);
        if (!interrupts.Caught()) {
            run = RunPkexec({}, writer, request, interrupts);
        }
        agentSaid = agent.End();
    }
    interrupts.RaiseCaught();
    if (!run) {
        return withoutWriter;
    }
    return OutcomeOfWriterRun(run->exitStatus, run->answer, run->standardError + agentSaid,
                              PasswordPrompt::Terminal);
}

}  // namespace torvane
