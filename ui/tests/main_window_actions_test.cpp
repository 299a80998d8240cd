// The buttons against a hosts file of the test's own: adding, resetting, failing, closing.

#include <memory>
#include <string>

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QtTest>

#include "errors.h"
#include "expected_line_break.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "main_window.h"
#include "message_box_catcher.h"
#include "window_fixture.h"

using torvane::testsupport::MessageBoxCatcher;
using torvane::testsupport::ReadFileBytes;
using torvane::testsupport::ShownBox;

namespace {

const QByteArray Eol = QByteArray::fromStdString(torvane::testsupport::Eol);

QByteArray StockHostsBytes() {
    return QString::fromStdU16String(torvane::StockHostsText()).toUtf8();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class MainWindowActionsTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    void addAppendsLineAndShowsVelquistBox();
    void addRefusedShowsMessageAndWritesNothing();
    void addTakesTheNameOffLinesThatAnswerForIpv4();
    void addTakesMillionCharacterPasteWhole();
    void resetRewritesWithFieldText();
    void resetWritesWhatWasTypedIntoHiddenField();
    void writeFailureShowsErrorAndKeepsRunning();
    void closeButtonEndsWithoutQuestion();

  private:
    void Type(const char* field, const QString& text) {
        QTest::keyClicks(Find<QLineEdit>(field), text);
    }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
};

void MainWindowActionsTest::addAppendsLineAndShowsVelquistBox() {
    QVERIFY(WriteFile(hostsPath_, "127.0.0.1 localhost\r\n"));
    Type("domainEdit", QStringLiteral("abc.test"));
    Type("addressEdit", QStringLiteral("127.0.0.1"));

    MessageBoxCatcher catcher;
    Click("addButton");

    QCOMPARE(ReadFileBytes(hostsPath_), "127.0.0.1 localhost\r\n127.0.0.1\tabc.test" + Eol);
    QCOMPARE(catcher.Boxes().size(), 1u);
    const ShownBox& box = catcher.Boxes().front();
    QCOMPARE(box.title, QStringLiteral("Velquist"));
    QCOMPARE(box.text, QStringLiteral("增加域名成功!"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(!box.hasParent);
    QCOMPARE(Find<QLineEdit>("domainEdit")->text(), QStringLiteral("abc.test"));
    QCOMPARE(Find<QLineEdit>("addressEdit")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Torvane"));
}

void MainWindowActionsTest::addRefusedShowsMessageAndWritesNothing() {
    Type("domainEdit", QStringLiteral("ab.test"));
    Type("addressEdit", QStringLiteral("127.0.0.1"));

    MessageBoxCatcher catcher;
    Click("addButton");

    QVERIFY(!QFile::exists(hostsPath_));
    QCOMPARE(catcher.Boxes().size(), 1u);
    QCOMPARE(catcher.Boxes().front().text, QStringLiteral("填写域名不正确!"));
    QCOMPARE(catcher.Boxes().front().title, QStringLiteral("Velquist"));
    QCOMPARE(Find<QLineEdit>("domainEdit")->text(), QStringLiteral("ab.test"));
}

// glibc answers a question about IPv4 from ::1 as 127.0.0.1: the window's add takes the name off
// that line as off any of another IPv4 address, and leaves the line of another IPv6 address.
// Its address stays IPv4 only, with its message.
void MainWindowActionsTest::addTakesTheNameOffLinesThatAnswerForIpv4() {
    const QByteArray before = "::1 localhost dev.test\r\nfe80::5 dev.test\r\n";
    QVERIFY(WriteFile(hostsPath_, before));
    Type("domainEdit", QStringLiteral("dev.test"));
    Type("addressEdit", QStringLiteral("10.0.0.5"));

    MessageBoxCatcher catcher;
    Click("addButton");
    QCOMPARE(catcher.Boxes().size(), 1u);
    QCOMPARE(catcher.Boxes().front().text, QStringLiteral("增加域名成功!"));
    const QByteArray after = "::1 localhost\r\nfe80::5 dev.test\r\n10.0.0.5\tdev.test" + Eol;
    QCOMPARE(ReadFileBytes(hostsPath_), after);

    Find<QLineEdit>("addressEdit")->clear();
    Type("addressEdit", QStringLiteral("2001:db8::1"));
    Click("addButton");
    QCOMPARE(catcher.Boxes().size(), 2u);
    QCOMPARE(catcher.Boxes().back().text, QStringLiteral("填写IP不正确!"));
    QCOMPARE(ReadFileBytes(hostsPath_), after);
}

// Qt's line edit stops at 32,767 characters unless told otherwise.
void MainWindowActionsTest::addTakesMillionCharacterPasteWhole() {
    QString domain = QStringLiteral("abc.test");
    domain += QString(1'000'000 - domain.size(), u'x');
    QApplication::clipboard()->setText(domain);
    auto* field = Find<QLineEdit>("domainEdit");
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text().size(), 1'000'000);
    Type("addressEdit", QStringLiteral("127.0.0.1"));

    MessageBoxCatcher catcher;
    Click("addButton");

    QCOMPARE(catcher.Boxes().size(), 1u);
    QCOMPARE(catcher.Boxes().front().text, QStringLiteral("增加域名成功!"));
    QCOMPARE(ReadFileBytes(hostsPath_), "127.0.0.1\t" + domain.toLatin1() + Eol);
}

void MainWindowActionsTest::resetRewritesWithFieldText() {
    QVERIFY(WriteFile(hostsPath_, "10.0.0.1\told.test\r\n10.0.0.2\tolder.test\r\n"));

    MessageBoxCatcher catcher;
    Click("resetButton");
    QCOMPARE(ReadFileBytes(hostsPath_), StockHostsBytes() + Eol);
    Click("resetButton");
    QCOMPARE(ReadFileBytes(hostsPath_), StockHostsBytes() + Eol);

    QTest::qWait(50);
    QVERIFY(catcher.Boxes().empty());
}

// Enter in the multi-line field breaks the line; the file gets the system's line break for it.
void MainWindowActionsTest::resetWritesWhatWasTypedIntoHiddenField() {
    auto* hidden = Find<QPlainTextEdit>("stockHostsEdit");
    hidden->setFocus(Qt::TabFocusReason);
    hidden->moveCursor(QTextCursor::End);
    QTest::keyClicks(hidden, QStringLiteral("10.0.0.1 abc.test"));
    QTest::keyClick(hidden, Qt::Key_Return);
    QTest::keyClicks(hidden, QStringLiteral("# end"));

    Click("resetButton");

    QCOMPARE(ReadFileBytes(hostsPath_),
             StockHostsBytes() + "10.0.0.1 abc.test" + Eol + "# end" + Eol);
}

// The hosts path is a folder here, so every write fails.
void MainWindowActionsTest::writeFailureShowsErrorAndKeepsRunning() {
    const std::u16string folderPath = folder_->path().toStdU16String();
    window_->SetHostsPath(folderPath);
    QString expectedAddError;
    try {
        torvane::AddMapping(u"abc.test", u"127.0.0.1", folderPath);
        QFAIL("writing to a folder did not fail");
    } catch (const torvane::WriteError& error) {
        expectedAddError = QString::fromStdU16String(error.Message());
    }
    QVERIFY(!expectedAddError.isEmpty());

    Type("domainEdit", QStringLiteral("abc.test"));
    Type("addressEdit", QStringLiteral("127.0.0.1"));
    MessageBoxCatcher catcher;
    Click("addButton");
    Click("resetButton");

    QCOMPARE(catcher.Boxes().size(), 2u);
    for (const ShownBox& box : catcher.Boxes()) {
        QCOMPARE(box.title, QStringLiteral("Velquist"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(!box.text.isEmpty());
        QVERIFY(box.text != QStringLiteral("增加域名成功!"));
    }
    QCOMPARE(catcher.Boxes()[0].text, expectedAddError);
    QVERIFY(window_->isVisible());

    // Still working: the next add, to a real file, succeeds.
    window_->SetHostsPath(hostsPath_.toStdU16String());
    Click("addButton");
    QCOMPARE(catcher.Boxes().size(), 3u);
    QCOMPARE(catcher.Boxes()[2].text, QStringLiteral("增加域名成功!"));
    QCOMPARE(ReadFileBytes(hostsPath_), "127.0.0.1\tabc.test" + Eol);
}

void MainWindowActionsTest::closeButtonEndsWithoutQuestion() {
    MessageBoxCatcher catcher;
    Click("closeButton");
    QTest::qWait(50);

    QVERIFY(!window_->isVisible());
    QVERIFY(QApplication::activeWindow() == nullptr);
    QVERIFY(catcher.Boxes().empty());
    QVERIFY(!QFile::exists(hostsPath_));
}

QTEST_MAIN(MainWindowActionsTest)
#include "main_window_actions_test.moc"
