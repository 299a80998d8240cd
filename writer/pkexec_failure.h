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

// Why pkexec did not start the writer, told apart by its exit status and by what it said on
// its standard error, which pkexec does not translate.
enum class PkexecFailure {
    DismissedOrRefused,  // the dialog was cancelled, or the answer was no
    NoAgent,             // no password dialog could be shown: no authentication agent
    NoPolkit,            // no password dialog could be shown: polkit is not reachable
    Other,               // pkexec itself failed
};

PkexecFailure PkexecFailureOf(int exitCode, std::string_view standardError);

// The message for the user; `standardError` is quoted where the failure is pkexec's own.
std::u16string PkexecFailureMessage(int exitCode, std::string_view standardError);

}  // namespace torvane
