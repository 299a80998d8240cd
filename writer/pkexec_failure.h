#pragma once

#include <string>
#include <string_view>

namespace torvane {

// pkexec's own exit statuses (pkexec(1)): 126 when the user dismissed the password dialog; 127
// when the user is not authorised, when no authorisation could be obtained (no authentication
// agent, polkit not reachable) or on any other error of pkexec. The writer exits with neither,
// so either means that pkexec never started it and nothing was written.
inline constexpr int PkexecDismissed = 126;
inline constexpr int PkexecFailed = 127;

bool IsPkexecFailure(int exitCode);

// Why pkexec did not start the writer, told apart by its exit status and by what it and the
// authentication agent's helper said on their error output, which neither translates.
enum class PkexecFailure {
    DismissedOrRefused,    // the dialog was cancelled, or the answer (a wrong password) was no
    RefusedAfterPassword,  // the password was right, and polkit refused or failed all the same
    NoAgent,               // no password could be asked: no authentication agent
    NoPolkit,              // no password could be asked: polkit is not reachable
    Other,                 // pkexec itself failed
};

PkexecFailure PkexecFailureOf(int exitCode, std::string_view standardError);

// Where the user would be asked for the password: the window has the desktop's dialog; the
// command line, polkit's text agent on its terminal, or no way to ask without a terminal.
enum class PasswordPrompt { DesktopDialog, Terminal, NoTerminal };

// The message for the user; what pkexec or polkit said in `standardError` is quoted where the
// failure is theirs.
std::u16string PkexecFailureMessage(int exitCode, std::string_view standardError,
                                    PasswordPrompt prompt = PasswordPrompt::DesktopDialog);

}  // namespace torvane
