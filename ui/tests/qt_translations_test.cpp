// Qt's own translations, as the program loads them when it starts: the message boxes' OK
// button speaks the system's language (Debian's qt6-translations-l10n), the window's own texts
// stay Chinese, and a right-to-left language leaves the fixed layout as it is.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include "main_window.h"
#include "message_box_catcher.h"
#include "qt_translations.h"
#include "show_message.h"

using torvane::testsupport::MessageBoxCatcher;

class QtTranslationsTest : public QObject {
    Q_OBJECT

  private slots:
    void okButtonSpeaksTheSystemLanguage_data();
    void okButtonSpeaksTheSystemLanguage();
    void windowTextsStayChinese();
    void rightToLeftLanguageLeavesTheLayout();
    void cleanup();
};

void QtTranslationsTest::okButtonSpeaksTheSystemLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("okText");
    QTest::newRow("Simplified Chinese") << "zh_CN" << true << QStringLiteral("确定");
    QTest::newRow("Traditional Chinese") << "zh_TW" << true << QStringLiteral("確定");
    QTest::newRow("German") << "de_DE" << true << QStringLiteral("OK");
    // Qt is English without a translation: there is none for English itself or Esperanto.
    QTest::newRow("English") << "en_US" << false << QStringLiteral("OK");
    QTest::newRow("no translation") << "eo" << false << QStringLiteral("OK");
}

void QtTranslationsTest::okButtonSpeaksTheSystemLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, okText);
    QVERIFY2(QFileInfo::exists(torvane::QtTranslationsFolder() + "/qtbase_zh_CN.qm"),
             "Qt's translations are missing (Debian package qt6-translations-l10n)");
    QCOMPARE(torvane::LoadQtTranslations(*qApp, QLocale(locale)), translated);

    MessageBoxCatcher catcher;
    torvane::ShowMessage(u"增加域名成功!");
    torvane::ShowError(u"hosts 文件没有任何改动。");
    QCOMPARE(catcher.Boxes().size(), 2u);
    for (const auto& box : catcher.Boxes()) {
        QCOMPARE(box.okText, okText);
        QCOMPARE(box.title, QStringLiteral("Velquist"));
    }
}

void QtTranslationsTest::windowTextsStayChinese() {
    QVERIFY(torvane::LoadQtTranslations(*qApp, QLocale(QStringLiteral("de_DE"))));
    torvane::MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Torvane"));
    QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("addButton"))->text(),
             QStringLiteral("增加域名"));
    QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("closeButton"))->text(),
             QStringLiteral("关闭"));
}

// Qt's Arabic translation says "right to left", which would mirror the boxes and the fields.
void QtTranslationsTest::rightToLeftLanguageLeavesTheLayout() {
    QVERIFY(torvane::LoadQtTranslations(*qApp, QLocale(QStringLiteral("ar_EG"))));
    QCoreApplication::processEvents();  // the language change is an event
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    torvane::MainWindow window;
    QCOMPARE(window.layoutDirection(), Qt::LeftToRight);
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("domainEdit"))->layoutDirection(),
             Qt::LeftToRight);
}

void QtTranslationsTest::cleanup() {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
