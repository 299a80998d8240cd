#include "pkexec_failure.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace torvane {

namespace {

// pkexec's words for each case (polkit 122). With an authentication agent in the session the
// desktop shows the dialog; without one pkexec tries a text agent on the controlling terminal,
// which a program started from the desktop does not have.
constexpr QByteArrayView NoAgentSigns[] = {
    "Error creating textual authentication agent",
    "Error registering local authentication agent",
    "No authentication agent found",
};
// The system bus is not there, or polkitd does not answer on it.
constexpr QByteArrayView NoPolkitSigns[] = {
    "Error getting authority",
    "Error checking for authorization",
};

constexpr qsizetype MaxQuotedChars = 200;

bool SaysAnyOf(QByteArrayView text, const auto& signs) {
    for (const QByteArrayView sign : signs) {
        if (text.contains(sign)) {
            return true;
        }
    }
    return false;
}

// The first line that says something, shortened: what pkexec said, for the user to pass on.
QString FirstLine(QByteArrayView standardError) {
    for (const QByteArrayView line : standardError.toByteArray().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) {
            return text.size() > MaxQuotedChars ? text.left(MaxQuotedChars) + u'…' : text;
        }
    }
    return QStringLiteral("没有说明原因");
}

}  // namespace

bool IsPkexecFailure(int exitCode) {
    return exitCode == PkexecDismissed || exitCode == PkexecFailed;
}

PkexecFailure PkexecFailureOf(int exitCode, QByteArrayView standardError) {
    if (exitCode == PkexecDismissed || standardError.contains("Not authorized")) {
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

std::u16string PkexecFailureMessage(int exitCode, QByteArrayView standardError) {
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
    return (QStringLiteral("pkexec 没有运行写入 hosts 文件的程序（退出状态 %1）：%2\n")
                .arg(exitCode)
                .arg(FirstLine(standardError)) +
            QStringLiteral("hosts 文件没有任何改动。"))
        .toStdU16String();
}

}  // namespace torvane
