#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interrupt_watch.h"
#include "writer_protocol.h"

namespace torvane {

// One run of pkexec with the privileged writer.
struct PkexecRun {
    std::optional<int> exitStatus;  // none: ended by a signal
    std::string answer;             // the writer's, on standard output
    std::string standardError;      // pkexec's, and its own text agent's
};

// Runs `pkexec OPTIONS... WRITER` with the request on its standard input. A signal that
// `interrupts` catches meanwhile ends pkexec (a writer that pkexec already runs as root
// cannot be signalled and makes its one change to the end). Returns nothing when pkexec could
// not be started.
std::optional<PkexecRun> RunPkexec(const std::vector<std::string>& options,
                                   const std::string& writer, const WriterRequest& request,
                                   const InterruptWatch& interrupts);

}  // namespace torvane
