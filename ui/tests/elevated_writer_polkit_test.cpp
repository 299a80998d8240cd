// The window's privileged writes with the real pkexec, polkitd and the installed writer: what the
// window says for each answer that polkit can give. Each test function needs polkit in a state
// of its own, which packaging/tests/polkit_outcome_e2e.sh sets up in a private namespace before
// it runs that one function as an unprivileged user without a terminal, as from a desktop:
//   allowedAddIsWritten             a rule allows the action
//   refusedAddSaysRefused           a rule refuses it
//   noAgentSaysNoDialogCouldShow    no rule and no authentication agent: the action's defaults
//                                   ask for a password, and no dialog can show it
//   noPolkitSaysNoDialogCouldShow   no system bus, so no polkitd
// It is not a test of its own in CTest: alone it would ask the machine's own polkit.

#include <optional>

#include <QFile>
#include <QtTest>

#include "elevated_writer.h"
#include "writer_protocol.h"

class ElevatedWriterPolkitTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void allowedAddIsWritten();
    void refusedAddSaysRefused();
    void noAgentSaysNoDialogCouldShow();
    void noPolkitSaysNoDialogCouldShow();

  private:
    // Adds a mapping through pkexec and the installed writer; the outcome, once it came.
    std::optional<torvane::ElevatedOutcome> Add() {
        torvane::ElevatedWriter writer;
        writer.SetPrograms(QStringLiteral("pkexec"),
                           QStringLiteral("/usr/libexec/torvane/torvane-hosts-write"));
        std::optional<torvane::ElevatedOutcome> outcome;
        writer.Start(torvane::AddRequest{"polkit-outcome.example.test", "192.0.2.9"},
                     u"pkexec cannot be started",
                     [&outcome](const torvane::ElevatedOutcome& o) { outcome = o; });
        if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 30000)) {
            qWarning("no outcome within 30 s");
        }
        return outcome;
    }
    static QByteArray Hosts() {
        QFile file(QStringLiteral("/etc/hosts"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void ExpectNothingWritten(const torvane::ElevatedOutcome& outcome, const QString& says) {
        const QString text = QString::fromStdU16String(outcome.text);
        QCOMPARE(outcome.kind, torvane::ElevatedOutcome::Kind::Error);
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("hosts 文件没有任何改动。")), qPrintable(text));
        QCOMPARE(Hosts(), hostsBefore_);
    }

    QByteArray hostsBefore_;
};

void ElevatedWriterPolkitTest::init() {
    hostsBefore_ = Hosts();
    QFile hosts(QStringLiteral("/etc/hosts"));
    QVERIFY2(!hosts.open(QIODevice::Append), "the user must not be able to write /etc/hosts");
}

void ElevatedWriterPolkitTest::allowedAddIsWritten() {
    const auto outcome = Add();
    QVERIFY(outcome.has_value());
    QCOMPARE(outcome->kind, torvane::ElevatedOutcome::Kind::Message);
    QCOMPARE(QString::fromStdU16String(outcome->text), QStringLiteral("增加域名成功!"));
    QCOMPARE(Hosts(), hostsBefore_ + "192.0.2.9\tpolkit-outcome.example.test\n");
}

void ElevatedWriterPolkitTest::refusedAddSaysRefused() {
    const auto outcome = Add();
    QVERIFY(outcome.has_value());
    ExpectNothingWritten(*outcome, QStringLiteral("身份验证被取消或被拒绝"));
}

void ElevatedWriterPolkitTest::noAgentSaysNoDialogCouldShow() {
    const auto outcome = Add();
    QVERIFY(outcome.has_value());
    ExpectNothingWritten(*outcome, QStringLiteral("无法显示输入密码的对话框：这个桌面会话中没有"
                                                  "运行 polkit 身份验证代理"));
}

void ElevatedWriterPolkitTest::noPolkitSaysNoDialogCouldShow() {
    const auto outcome = Add();
    QVERIFY(outcome.has_value());
    ExpectNothingWritten(*outcome,
                         QStringLiteral("无法显示输入密码的对话框：连接不上系统的 polkit 服务"));
}

QTEST_GUILESS_MAIN(ElevatedWriterPolkitTest)
#include "elevated_writer_polkit_test.moc"
