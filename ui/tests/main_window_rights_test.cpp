// Adding and resetting as a user without rights to the system's hosts file: the window hands
// the change to the privileged writer through pkexec and shows its answer. A stand-in for
// pkexec records what it was given and answers as the real one would.
//
// Runs as an unprivileged user in a private mount namespace whose /etc/hosts is a root-owned
// file of the test's own (run_as_user.sh), so the window's own attempt fails as on a desktop.

#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "hosts_constants.h"
#include "hosts_path.h"
#include "message_box_catcher.h"
#include "window_fixture.h"
#include "writer_protocol.h"

using torvane::testsupport::MessageBoxCatcher;
using torvane::testsupport::ReadFileBytes;

class MainWindowRightsTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase();

    void addIsHandedToTheWriterAndItsMessageShown();
    void resetIsHandedToTheWriterAndShowsNothing();
    void windowTakesNoInputWhileTheWriterRuns();
    void pkexecFailureSaysWhyAndThatNothingWasWritten_data();
    void pkexecFailureSaysWhyAndThatNothingWasWritten();
    void missingPkexecSaysRootRightsAreNeeded();

  private:
    // Qt's event loop runs until `done` holds, 5 s at most. Qt 6.8's QTRY_ macros narrow their
    // timeout to int, which -Wconversion reports at each use; qWaitFor takes an int in Qt 6.4
    // and 6.8 alike.
    template <typename Predicate>
    static bool WaitFor(Predicate done) {
        return QTest::qWaitFor(done, 5000);
    }
    // A pkexec stand-in: records its arguments and standard input, then runs `then`.
    QString FakePkexec(const QByteArray& then) {
        const QString path = folder_->filePath(QStringLiteral("pkexec"));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly)) {
            return {};
        }
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.args\"\ncat >\"$0.stdin\"\n" + then +
                     "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QByteArray Recorded(const char* what) const {
        return ReadFileBytes(folder_->filePath(QStringLiteral("pkexec.")) + what);
    }
    void UseSystemHostsFile(const QString& pkexec) {
        window_->SetHostsPath(std::u16string(torvane::HostsFilePath));
        window_->SetElevatedWriterPrograms(pkexec, QStringLiteral("/stand-in/torvane-hosts-write"));
    }
    void ClickAdd(const QString& domain, const QString& address) {
        Find<QLineEdit>("domainEdit")->setText(domain);
        Find<QLineEdit>("addressEdit")->setText(address);
        QTest::mouseClick(Find<QPushButton>("addButton"), Qt::LeftButton);
    }
    static QByteArray Answer(const torvane::WriterAnswer& answer) {
        return "printf '%s' '" + QByteArray::fromStdString(torvane::EncodeAnswer(answer)) + "'";
    }

    QByteArray hostsBefore_;
};

void MainWindowRightsTest::initTestCase() {
    QVERIFY2(::geteuid() != 0, "run this test as an unprivileged user (run_as_user.sh)");
    hostsBefore_ = ReadFileBytes(QStringLiteral("/etc/hosts"));
    QFile hosts(QStringLiteral("/etc/hosts"));
    QVERIFY2(!hosts.open(QIODevice::Append), "the user must not be able to write /etc/hosts");
}

void MainWindowRightsTest::addIsHandedToTheWriterAndItsMessageShown() {
    UseSystemHostsFile(FakePkexec(Answer({torvane::AnswerKind::Message, "增加域名成功!", {}})));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    QVERIFY(WaitFor([&] { return catcher.Boxes().size() == 1; }));

    QCOMPARE(catcher.Boxes().front().text, QStringLiteral("增加域名成功!"));
    QCOMPARE(catcher.Boxes().front().icon, QMessageBox::NoIcon);
    QCOMPARE(Recorded("args"), QByteArray("/stand-in/torvane-hosts-write\n"));
    QCOMPARE(Recorded("stdin"), QByteArray::fromStdString(torvane::EncodeRequest(
                                    torvane::AddRequest{"abc.test", "127.0.0.1"})));
    QCOMPARE(ReadFileBytes(QStringLiteral("/etc/hosts")), hostsBefore_);
}

void MainWindowRightsTest::resetIsHandedToTheWriterAndShowsNothing() {
    UseSystemHostsFile(FakePkexec(Answer({torvane::AnswerKind::Message, "", {}})));
    MessageBoxCatcher catcher;
    QTest::mouseClick(Find<QPushButton>("resetButton"), Qt::LeftButton);
    QVERIFY(WaitFor([&] { return !Recorded("stdin").isEmpty(); }));
    QVERIFY(WaitFor([&] { return window_->isEnabled(); }));
    QTest::qWait(200);  // a box would show right after the answer
    QVERIFY(catcher.Boxes().empty());
    const auto request = torvane::DecodeRequest(Recorded("stdin").toStdString());
    const auto* reset = std::get_if<torvane::ResetRequest>(&request);
    QVERIFY(reset != nullptr);
    QCOMPARE(QByteArray::fromStdString(reset->text),
             QString::fromStdU16String(torvane::StockHostsText()).toUtf8());
}

// The writer waits for the desktop's password dialog; the window must neither freeze nor take
// a second click meanwhile.
void MainWindowRightsTest::windowTakesNoInputWhileTheWriterRuns() {
    const QString go = folder_->filePath(QStringLiteral("go"));
    UseSystemHostsFile(FakePkexec("while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done\n" +
                                  Answer({torvane::AnswerKind::Message, "增加域名成功!", {}})));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    QVERIFY(WaitFor([&] { return !Recorded("stdin").isEmpty(); }));
    QVERIFY(!window_->isEnabled());
    QTest::mouseClick(Find<QPushButton>("addButton"), Qt::LeftButton);  // ignored
    QFile(go).open(QIODevice::WriteOnly);
    QVERIFY(WaitFor([&] { return catcher.Boxes().size() == 1; }));
    QVERIFY(window_->isEnabled());
    QTest::qWait(200);
    QCOMPARE(catcher.Boxes().size(), 1u);
}

// pkexec's exit status and its own words on standard error (polkit 122), as the polkit tests
// see them from the real one.
void MainWindowRightsTest::pkexecFailureSaysWhyAndThatNothingWasWritten_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QStringList>("says");
    const QStringList refused{QStringLiteral("身份验证被取消或被拒绝")};
    const QStringList noAgent{QStringLiteral("无法显示输入密码的对话框"),
                              QStringLiteral("polkit 身份验证代理"),
                              QStringLiteral("以 root 身份运行 Torvane")};
    const QStringList noPolkit{QStringLiteral("无法显示输入密码的对话框"),
                               QStringLiteral("polkit 服务"),
                               QStringLiteral("以 root 身份运行 Torvane")};
    QTest::newRow("dismissed")
        << 126 << QByteArray("Error executing command as another user: Request dismissed\n")
        << refused;
    QTest::newRow("dismissed, nothing said") << 126 << QByteArray() << refused;
    QTest::newRow("not authorised")
        << 127
        << QByteArray(
               "Error executing command as another user: Not authorized\n\n"
               "This incident has been reported.\n")
        << refused;
    QTest::newRow("no agent, no terminal for a text agent")
        << 127
        << QByteArray(
               "Error creating textual authentication agent: Error opening current "
               "controlling terminal for the process (`/dev/tty'): No such device or "
               "address\n")
        << noAgent;
    QTest::newRow("no agent, internal agent disabled")
        << 127
        << QByteArray("Error executing command as another user: No authentication agent found.\n")
        << noAgent;
    QTest::newRow("no agent, text agent not registered")
        << 127
        << QByteArray(
               "Error registering local authentication agent: GDBus.Error:"
               "org.freedesktop.PolicyKit1.Error.Failed: An authentication agent already "
               "exists for the given subject\n")
        << noAgent;
    QTest::newRow("no system bus")
        << 127
        << QByteArray(
               "Error getting authority: Error initializing authority: Could not "
               "connect: No such file or directory\n")
        << noPolkit;
    QTest::newRow("polkitd not answering")
        << 127
        << QByteArray(
               "Error checking for authorization example.velquist.torvane.write-hosts: "
               "GDBus.Error:org.freedesktop.DBus.Error.NoReply: Message recipient "
               "disconnected from message bus without replying\n")
        << noPolkit;
    QTest::newRow("pkexec's own error is quoted")
        << 127 << QByteArray("\npkexec must be setuid root\n")
        << QStringList{QStringLiteral("退出状态 127"),
                       QStringLiteral("：pkexec must be setuid root\n")};
    QTest::newRow("pkexec's own error, nothing said")
        << 127 << QByteArray() << QStringList{QStringLiteral("没有说明原因")};
}

void MainWindowRightsTest::pkexecFailureSaysWhyAndThatNothingWasWritten() {
    QFETCH(int, status);
    QFETCH(QByteArray, standardError);
    QFETCH(QStringList, says);
    QFile said(folder_->filePath(QStringLiteral("said")));
    QVERIFY(said.open(QIODevice::WriteOnly));
    said.write(standardError);
    said.close();
    UseSystemHostsFile(FakePkexec("cat '" + said.fileName().toUtf8() + "' >&2\nexit " +
                                  QByteArray::number(status)));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    QVERIFY(WaitFor([&] { return catcher.Boxes().size() == 1; }));
    const QString text = catcher.Boxes().front().text;
    QCOMPARE(catcher.Boxes().front().icon, QMessageBox::Critical);
    for (const QString& part : says) {
        QVERIFY2(text.contains(part), qPrintable(text));
    }
    QVERIFY2(text.endsWith(QStringLiteral("hosts 文件没有任何改动。")), qPrintable(text));
    // One case's words never show in another's.
    QCOMPARE(text.contains(QStringLiteral("取消")),
             says.contains(QStringLiteral("身份验证被取消或被拒绝")));
    QCOMPARE(ReadFileBytes(QStringLiteral("/etc/hosts")), hostsBefore_);
}

// The box opens only after the process's failure has reached all its handlers, and the process
// goes after them: a modal box opened inside QProcess's signal runs its event loop under Qt's
// own handler, which still uses the process afterwards (under Qt 6.8 it was deleted in that
// loop by then, and the test died of SIGSEGV).
void MainWindowRightsTest::missingPkexecSaysRootRightsAreNeeded() {
    UseSystemHostsFile(folder_->filePath(QStringLiteral("no-such-pkexec")));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    const QPointer<QProcess> process = window_->findChild<QProcess*>();
    QVERIFY(process != nullptr);
    int boxesWhenFailed = -1;  // until the failure arrives
    connect(process, &QProcess::errorOccurred, this,
            [&] { boxesWhenFailed = static_cast<int>(catcher.Boxes().size()); });
    QVERIFY(WaitFor([&] { return catcher.Boxes().size() == 1; }));
    QCOMPARE(boxesWhenFailed, 0);
    QVERIFY(process.isNull());
    QCOMPARE(catcher.Boxes().front().icon, QMessageBox::Critical);
    QVERIFY2(catcher.Boxes().front().text.contains(QStringLiteral("root 权限")),
             qPrintable(catcher.Boxes().front().text));
    QVERIFY(window_->isEnabled());
}

QTEST_MAIN(MainWindowRightsTest)
#include "main_window_rights_test.moc"
