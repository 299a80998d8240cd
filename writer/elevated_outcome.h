#pragma once

// What a program that runs the privileged writer through pkexec makes of the run: the window
// and torvane-hosts start the process each in their own way and share this. Standard C++ only.

#include <optional>
#include <string>
#include <string_view>

#include "outcome_code.h"
#include "pkexec_failure.h"

namespace torvane {

// What the privileged writer made of a request, for the caller to show.
struct ElevatedOutcome {
    enum class Kind { Message, Error };
    Kind kind = Kind::Message;
    std::u16string text;    // empty after a finished reset or restore
    std::u16string note{};  // an add's note (ChangeOutcome), if any
    OutcomeCode code = OutcomeCode::Failed;
    bool operator==(const ElevatedOutcome&) const = default;
};

// A run of pkexec with the writer that exited with exitStatus (none: ended by a signal) and
// wrote `output` to its standard output and `standardError` to its standard error, which
// tells pkexec's own failures apart (pkexec_failure.h), worded for where the password was
// asked.
ElevatedOutcome OutcomeOfWriterRun(std::optional<int> exitStatus, std::string_view output,
                                   std::string_view standardError,
                                   PasswordPrompt prompt = PasswordPrompt::DesktopDialog);

// The writer for pkexec to run: the installed one, which pkexec knows by the program's own
// polkit action; else, run from the build tree, the one built there (callerFolder is the
// folder of the calling program, a sibling of writer/), which pkexec's generic action covers.
// Empty when there is neither.
std::string WriterProgramPath(const std::string& callerFolder);

}  // namespace torvane
