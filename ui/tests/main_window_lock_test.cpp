// The buttons while another program, run by a user who may only read the hosts file, holds a
// lock on it: the window says so after a bounded wait and the file stays as it was.

#include <sys/stat.h>

#include <chrono>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "file_access.h"
#include "lock_holder.h"
#include "message_box_catcher.h"
#include "window_fixture.h"

using torvane::testsupport::LockHolder;
using torvane::testsupport::LockKind;
using torvane::testsupport::MessageBoxCatcher;
using torvane::testsupport::ReadFileBytes;

class MainWindowLockTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    void initTestCase() { torvane::SetForeignLockWaitForTesting(std::chrono::milliseconds(500)); }
    void writeUnderAnotherProgramsLockSaysSoAndWritesNothing_data();
    void writeUnderAnotherProgramsLockSaysSoAndWritesNothing();
};

void MainWindowLockTest::writeUnderAnotherProgramsLockSaysSoAndWritesNothing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    QTest::newRow("shared lock, add") << int(LockKind::FlockShared) << QStringLiteral("addButton");
    QTest::newRow("exclusive lock, reset")
        << int(LockKind::FlockExclusive) << QStringLiteral("resetButton");
}

void MainWindowLockTest::writeUnderAnotherProgramsLockSaysSoAndWritesNothing() {
    QFETCH(int, kind);
    QFETCH(QString, button);
    const QByteArray old = "127.0.0.1 localhost\n";
    QFile file(hostsPath_);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    file.close();
    // The holder may be an unprivileged user, who must reach the file to lock it.
    QVERIFY(::chmod(QFile::encodeName(folder_->path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(hostsPath_).constData(), 0644) == 0);
    const LockHolder held(QFile::encodeName(hostsPath_).toStdString(), LockKind(kind));
    QVERIFY(held.locked());

    Find<QLineEdit>("domainEdit")->setText(QStringLiteral("abc.test"));
    Find<QLineEdit>("addressEdit")->setText(QStringLiteral("127.0.0.1"));
    MessageBoxCatcher catcher;
    QTest::mouseClick(window_->findChild<QPushButton*>(button), Qt::LeftButton);

    QCOMPARE(catcher.Boxes().size(), 1u);
    QVERIFY2(catcher.Boxes().front().text.contains(QStringLiteral("另一个程序锁定了该文件")),
             qPrintable(catcher.Boxes().front().text));
    QCOMPARE(ReadFileBytes(hostsPath_), old);
    QVERIFY(window_->isEnabled());
}

QTEST_MAIN(MainWindowLockTest)
#include "main_window_lock_test.moc"
