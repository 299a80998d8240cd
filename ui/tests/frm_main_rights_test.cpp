// Adding and resetting as a user without rights to the system's hosts file: the window hands
// the change to the privileged writer through pkexec and shows its answer. A stand-in for
// pkexec records what it was given and answers as the real one would.
//
// Runs as an unprivileged user in a private mount namespace whose /etc/hosts is a root-owned
// file of the test's own (run_as_user.sh), so the window's own attempt fails as on a desktop.

#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "hosts_constants.h"
#include "hosts_path.h"
#include "message_box_catcher.h"
#include "window_fixture.h"
#include "writer_protocol.h"

using torvane::testsupport::MessageBoxCatcher;
using torvane::testsupport::ReadFileBytes;

class FrmMainRightsTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase();

    void addIsHandedToTheWriterAndItsMessageShown();
    void resetIsHandedToTheWriterAndShowsNothing();
    void windowTakesNoInputWhileTheWriterRuns();
    void refusedOrDismissedDialogSaysNothingWasWritten_data();
    void refusedOrDismissedDialogSaysNothingWasWritten();
    void missingPkexecSaysRootRightsAreNeeded();

  private:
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
        Find<QLineEdit>("Text1")->setText(domain);
        Find<QLineEdit>("Text2")->setText(address);
        QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);
    }
    static QByteArray Answer(const torvane::WriterAnswer& answer) {
        return "printf '%s' '" + QByteArray::fromStdString(torvane::EncodeAnswer(answer)) + "'";
    }

    QByteArray hostsBefore_;
};

void FrmMainRightsTest::initTestCase() {
    QVERIFY2(::geteuid() != 0, "run this test as an unprivileged user (run_as_user.sh)");
    hostsBefore_ = ReadFileBytes(QStringLiteral("/etc/hosts"));
    QFile hosts(QStringLiteral("/etc/hosts"));
    QVERIFY2(!hosts.open(QIODevice::Append), "the user must not be able to write /etc/hosts");
}

void FrmMainRightsTest::addIsHandedToTheWriterAndItsMessageShown() {
    UseSystemHostsFile(FakePkexec(Answer({torvane::AnswerKind::Message, "增加域名成功!", {}})));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(catcher.Boxes().size(), 1u);

    QCOMPARE(catcher.Boxes().front().text, QStringLiteral("增加域名成功!"));
    QCOMPARE(catcher.Boxes().front().icon, QMessageBox::NoIcon);
    QCOMPARE(Recorded("args"), QByteArray("/stand-in/torvane-hosts-write\n"));
    QCOMPARE(Recorded("stdin"), QByteArray::fromStdString(torvane::EncodeRequest(
                                    torvane::AddRequest{"abc.test", "127.0.0.1"})));
    QCOMPARE(ReadFileBytes(QStringLiteral("/etc/hosts")), hostsBefore_);
}

void FrmMainRightsTest::resetIsHandedToTheWriterAndShowsNothing() {
    UseSystemHostsFile(FakePkexec(Answer({torvane::AnswerKind::Message, "", {}})));
    MessageBoxCatcher catcher;
    QTest::mouseClick(Find<QPushButton>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!Recorded("stdin").isEmpty());
    QTRY_VERIFY(window_->isEnabled());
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
void FrmMainRightsTest::windowTakesNoInputWhileTheWriterRuns() {
    const QString go = folder_->filePath(QStringLiteral("go"));
    UseSystemHostsFile(FakePkexec("while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done\n" +
                                  Answer({torvane::AnswerKind::Message, "增加域名成功!", {}})));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY(!Recorded("stdin").isEmpty());
    QVERIFY(!window_->isEnabled());
    QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);  // ignored
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_COMPARE(catcher.Boxes().size(), 1u);
    QVERIFY(window_->isEnabled());
    QTest::qWait(200);
    QCOMPARE(catcher.Boxes().size(), 1u);
}

void FrmMainRightsTest::refusedOrDismissedDialogSaysNothingWasWritten_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("dismissed") << 126;
    QTest::newRow("not authorised") << 127;
}

void FrmMainRightsTest::refusedOrDismissedDialogSaysNothingWasWritten() {
    QFETCH(int, status);
    UseSystemHostsFile(FakePkexec("exit " + QByteArray::number(status)));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(catcher.Boxes().size(), 1u);
    QCOMPARE(catcher.Boxes().front().icon, QMessageBox::Critical);
    QVERIFY2(catcher.Boxes().front().text.contains(QStringLiteral("没有任何改动")),
             qPrintable(catcher.Boxes().front().text));
    QCOMPARE(ReadFileBytes(QStringLiteral("/etc/hosts")), hostsBefore_);
}

void FrmMainRightsTest::missingPkexecSaysRootRightsAreNeeded() {
    UseSystemHostsFile(folder_->filePath(QStringLiteral("no-such-pkexec")));
    MessageBoxCatcher catcher;
    ClickAdd(QStringLiteral("abc.test"), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(catcher.Boxes().size(), 1u);
    QCOMPARE(catcher.Boxes().front().icon, QMessageBox::Critical);
    QVERIFY2(catcher.Boxes().front().text.contains(QStringLiteral("root 权限")),
             qPrintable(catcher.Boxes().front().text));
    QVERIFY(window_->isEnabled());
}

QTEST_MAIN(FrmMainRightsTest)
#include "frm_main_rights_test.moc"
