#pragma once

#include <string_view>

#include "elevated_outcome.h"
#include "errors.h"
#include "writer_protocol.h"

namespace torvane {

// Makes the change again that failed for lack of rights (error.NeedsAdminRights()), with
// rights where this program can ask for them: on Linux, for the system's hosts file, through
// pkexec and the privileged writer, as the window does, and where no authentication agent
// serves the session, through polkit's text agent on the controlling terminal. Where it
// cannot (another file, no writer, Windows, where the program asks for no elevation), the
// outcome is the error, with what to do to get the rights. A signal that would end the program
// meanwhile (Ctrl-C) ends pkexec and the agent first, then the program.
ElevatedOutcome WriteWithRights(const WriterRequest& request, std::u16string_view hostsPath,
                                const WriteError& error);

}  // namespace torvane
