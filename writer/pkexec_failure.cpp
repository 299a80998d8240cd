#include "pkexec_failure.h"

#include <string>

#include "code_page.h"
#include "message_language.h"

namespace torvane {

namespace {

// pkexec's words for each case (polkit 122). With an authentication agent in the session the
// desktop shows the dialog; without one pkexec tries a text agent on the controlling terminal,
// which a program started from the desktop does not have.
constexpr std::string_view NoAgentSigns[] = {
    "Error creating textual authentication agent",
    "Error registering local authentication agent",
    "No authentication agent found",
};
// The system bus is not there, or polkitd does not answer on it.
constexpr std::string_view NoPolkitSigns[] = {
    "Error getting authority",
    "Error checking for authorization",
};
// What the agent's helper, which checks the password through PAM, says on the error output
// that it shares with its agent: pkexec's own text agent, or the command line's. Only its
// "pam_authenticate failed" is the user's answer (a wrong password); anything else it says is
// polkit failing.
constexpr std::string_view HelperPrefix = "polkit-agent-helper-1: ";
constexpr std::string_view WrongPasswordSign = "pam_authenticate failed";
// The helper's words after PAM took the password: the account is refused, or polkitd does not
// take the helper's answer (polkit 122's "No session for cookie" after pkexec's own agent).
constexpr std::string_view AfterPasswordSigns[] = {
    "pam_acct_mgmt failed",
    "pam_get_item failed",
    "but we got auth for user",
    "error response to PolicyKit daemon",
};

constexpr std::size_t MaxQuotedChars = 200;

bool SaysAnyOf(std::string_view text, const auto& signs) {
    for (const std::string_view sign : signs) {
        if (text.find(sign) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The whole line of `text` in which `sign` first stands; empty when it does not.
std::string_view LineWith(std::string_view text, std::string_view sign) {
    const std::size_t at = text.find(sign);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::size_t start = text.rfind('\n', at);
    const std::size_t begin = start == std::string_view::npos ? 0 : start + 1;
    return text.substr(begin, text.find('\n', at) - begin);
}

std::string_view LineWithAnyOf(std::string_view text, const auto& signs) {
    for (const std::string_view sign : signs) {
        if (const std::string_view line = LineWith(text, sign); !line.empty()) {
            return line;
        }
    }
    return {};
}

// The first line of the helper's that is not its report of a wrong password; empty when none.
std::string_view HelperFailureLine(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.find(HelperPrefix) != std::string_view::npos &&
            line.find(WrongPasswordSign) == std::string_view::npos) {
            return line;
        }
    }
    return {};
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// The first line that says something, shortened: what pkexec said, for the user to pass on.
std::u16string FirstLine(std::string_view standardError) {
    while (!standardError.empty()) {
        const std::size_t end = standardError.find('\n');
        std::u16string line = FromUtf8(standardError.substr(0, end));
        standardError.remove_prefix(end == std::string_view::npos ? standardError.size() : end + 1);
        while (!line.empty() && IsBlank(line.back())) {
            line.pop_back();
        }
        std::size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) {
            ++start;
        }
        line.erase(0, start);
        if (line.empty()) {
            continue;
        }
        if (line.size() > MaxQuotedChars) {
            line.resize(MaxQuotedChars);
            line += u'…';
        }
        return line;
    }
    return Tr("no reason given");
}

}  // namespace

bool IsPkexecFailure(int exitCode) {
    return exitCode == PkexecDismissed || exitCode == PkexecFailed;
}

PkexecFailure PkexecFailureOf(int exitCode, std::string_view standardError) {
    if (exitCode == PkexecDismissed) {
        return PkexecFailure::DismissedOrRefused;
    }
    // pkexec says "Not authorized" after these too, but the helper told why.
    if (!LineWithAnyOf(standardError, AfterPasswordSigns).empty()) {
        return PkexecFailure::RefusedAfterPassword;
    }
    if (!HelperFailureLine(standardError).empty()) {
        return PkexecFailure::Other;
    }
    if (standardError.find("Not authorized") != std::string_view::npos) {
        return PkexecFailure::DismissedOrRefused;
    }
    if (SaysAnyOf(standardError, NoAgentSigns)) {
        return PkexecFailure::NoAgent;
    }
    if (SaysAnyOf(standardError, NoPolkitSigns)) {
        return PkexecFailure::NoPolkit;
    }
    return PkexecFailure::Other;
}

std::u16string PkexecFailureMessage(int exitCode, std::string_view standardError,
                                    PasswordPrompt prompt) {
    const bool window = prompt == PasswordPrompt::DesktopDialog;
    switch (PkexecFailureOf(exitCode, standardError)) {
        case PkexecFailure::DismissedOrRefused:
            return Tr(
                "No authorization to change the hosts file was given (the "
                "authentication was cancelled or refused); the hosts file was not changed.");
        case PkexecFailure::RefusedAfterPassword:
            return Filled(Tr("The password was accepted, but polkit still gave no authorization "
                             "to change the hosts file: %1$s\n"
                             "The hosts file was not changed."),
                          {FirstLine(LineWithAnyOf(standardError, AfterPasswordSigns))});
        case PkexecFailure::NoAgent:
            if (window) {
                return Tr(
                    "The password dialog cannot be shown: no polkit authentication agent "
                    "runs in this desktop session.\n"
                    "Start the desktop's polkit authentication agent and try again, or run "
                    "Torvane as root.\n"
                    "The hosts file was not changed.");
            }
            if (prompt == PasswordPrompt::NoTerminal) {
                return Tr(
                    "The password cannot be asked for: torvane-hosts does not run in a "
                    "terminal, and no polkit authentication agent can ask.\n"
                    "Run it in a terminal, or run it as root (with sudo, for example).\n"
                    "The hosts file was not changed.");
            }
            return Filled(Tr("The password cannot be asked for on the terminal: %1$s\n"
                             "Run it as root (with sudo, for example).\n"
                             "The hosts file was not changed."),
                          {FirstLine(standardError)});
        case PkexecFailure::NoPolkit:
            if (window) {
                return Tr(
                    "The password dialog cannot be shown: the system's polkit service "
                    "(polkitd) cannot be reached.\n"
                    "Start the polkit service and try again, or run Torvane as root.\n"
                    "The hosts file was not changed.");
            }
            return Tr(
                "The password cannot be asked for: the system's polkit service (polkitd) "
                "cannot be reached.\n"
                "Start the polkit service and try again, or run it as root (with sudo, for "
                "example).\n"
                "The hosts file was not changed.");
        case PkexecFailure::Other:
            break;
    }
    // The helper's own failure says more than pkexec's "Not authorized" after it.
    const std::string_view helper = HelperFailureLine(standardError);
    const std::string status = std::to_string(exitCode);
    return Filled(Tr("pkexec did not run the program that writes the hosts file (exit status "
                     "%1$s): %2$s\n"
                     "The hosts file was not changed."),
                  {FromUtf8(status), FirstLine(helper.empty() ? standardError : helper)});
}

}  // namespace torvane
