#include "pkexec_failure.h"

#include <string>

#include "code_page.h"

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
    return u"没有说明原因";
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
            return u"没有获得修改 hosts 文件的授权（身份验证被取消或被拒绝），hosts "
                   u"文件没有任何改动。";
        case PkexecFailure::RefusedAfterPassword:
            return u"密码已被接受，但 polkit 仍然没有授权修改 hosts 文件：" +
                   FirstLine(LineWithAnyOf(standardError, AfterPasswordSigns)) +
                   u"\nhosts 文件没有任何改动。";
        case PkexecFailure::NoAgent:
            if (window) {
                return u"无法显示输入密码的对话框：这个桌面会话中没有运行 polkit 身份验证代理。\n"
                       u"启动桌面的 polkit 身份验证代理后再试一次，或者以 root 身份运行 Torvane。\n"
                       u"hosts 文件没有任何改动。";
            }
            if (prompt == PasswordPrompt::NoTerminal) {
                return u"无法询问密码：torvane-hosts 没有在终端中运行，也没有 polkit "
                       u"身份验证代理可以询问。\n"
                       u"请在终端中运行它，或者以 root 身份运行（例如用 sudo）。\n"
                       u"hosts 文件没有任何改动。";
            }
            return u"无法在终端上询问密码：" + FirstLine(standardError) +
                   u"\n请以 root 身份运行（例如用 sudo）。\nhosts 文件没有任何改动。";
        case PkexecFailure::NoPolkit:
            if (window) {
                return u"无法显示输入密码的对话框：连接不上系统的 polkit 服务（polkitd）。\n"
                       u"启动 polkit 服务后再试一次，或者以 root 身份运行 Torvane。\n"
                       u"hosts 文件没有任何改动。";
            }
            return u"无法询问密码：连接不上系统的 polkit 服务（polkitd）。\n"
                   u"启动 polkit 服务后再试一次，或者以 root 身份运行（例如用 sudo）。\n"
                   u"hosts 文件没有任何改动。";
        case PkexecFailure::Other:
            break;
    }
    // The helper's own failure says more than pkexec's "Not authorized" after it.
    const std::string_view helper = HelperFailureLine(standardError);
    const std::string status = std::to_string(exitCode);
    std::u16string message = u"pkexec 没有运行写入 hosts 文件的程序（退出状态 ";
    message += FromUtf8(status);
    message += u"）：";
    message += FirstLine(helper.empty() ? standardError : helper);
    message += u"\nhosts 文件没有任何改动。";
    return message;
}

}  // namespace torvane
