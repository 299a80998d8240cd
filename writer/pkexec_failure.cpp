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

constexpr std::size_t MaxQuotedChars = 200;

bool SaysAnyOf(std::string_view text, const auto& signs) {
    for (const std::string_view sign : signs) {
        if (text.find(sign) != std::string_view::npos) {
            return true;
        }
    }
    return false;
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
    if (exitCode == PkexecDismissed ||
        standardError.find("Not authorized") != std::string_view::npos) {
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

std::u16string PkexecFailureMessage(int exitCode, std::string_view standardError) {
    switch (PkexecFailureOf(exitCode, standardError)) {
        case PkexecFailure::DismissedOrRefused:
            return u"没有获得修改 hosts 文件的授权（身份验证被取消或被拒绝），hosts "
                   u"文件没有任何改动。";
        case PkexecFailure::NoAgent:
            return u"无法显示输入密码的对话框：这个桌面会话中没有运行 polkit 身份验证代理。\n"
                   u"启动桌面的 polkit 身份验证代理后再试一次，或者以 root 身份运行 Torvane。\n"
                   u"hosts 文件没有任何改动。";
        case PkexecFailure::NoPolkit:
            return u"无法显示输入密码的对话框：连接不上系统的 polkit 服务（polkitd）。\n"
                   u"启动 polkit 服务后再试一次，或者以 root 身份运行 Torvane。\n"
                   u"hosts 文件没有任何改动。";
        case PkexecFailure::Other:
            break;
    }
    const std::string status = std::to_string(exitCode);
    std::u16string message = u"pkexec 没有运行写入 hosts 文件的程序（退出状态 ";
    message += FromUtf8(status);
    message += u"）：";
    message += FirstLine(standardError);
    message += u"\nhosts 文件没有任何改动。";
    return message;
}

}  // namespace torvane
