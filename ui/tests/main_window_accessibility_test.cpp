// What a screen reader is told about the window, through Qt's accessibility interfaces: the
// names and roles that Tab walks through, the labels of the fields and the text runs of what
// they hold, the unseen field, the site link and its press action, and the message boxes.

#include <algorithm>
#include <memory>
#include <string>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "main_window.h"
#include "message_box_catcher.h"
#include "web_addresses.h"
#include "window_fixture.h"

using torvane::testsupport::MessageBoxCatcher;
using torvane::testsupport::ShownBox;

namespace {

QAccessibleInterface* AccessibleOf(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr && accessible->isValid() ? accessible : nullptr;
}

bool HasRelation(QAccessibleInterface* from, QAccessible::Relation relation, QObject* to) {
    for (const auto& [target, kind] : from->relations(relation)) {
        if (target->object() == to) {
            return true;
        }
    }
    return false;
}

// What a screen reader says for a control: its own name, else its labels' names (a field that
// its caption names over AT-SPI has no name of its own; caption_names.h).
QString SpokenName(QAccessibleInterface* accessible) {
    QString name = accessible->text(QAccessible::Name);
    if (name.isEmpty()) {
        QStringList labels;
        for (const auto& [label, kind] : accessible->relations(QAccessible::Label)) {
            labels.append(label->text(QAccessible::Name));
        }
        name = labels.join(u' ');
    }
    return name;
}

const QString UnseenFieldName = QStringLiteral("初始化解析写入的hosts文本");

}  // namespace

class MainWindowAccessibilityTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    // First, so that it sees the program's first window: Qt keeps the first interface that it
    // makes for an object, also one made before the window's own kinds were known.
    void windowIsAWindowNamedByItsTitle();
    void tabWalksNamedControls();
    void fieldsAreLabelledByTheirLabels_data();
    void fieldsAreLabelledByTheirLabels();
    void fieldTextIsOneRunOverAllOfIt_data();
    void fieldTextIsOneRunOverAllOfIt();
    void unseenFieldSaysWhatResetWrites();
    void linkIsALinkWhosePressOpensTheSite();
    void linkOffersNoActionWhileWindowTakesNoInput();
    void messageBoxesAreAlertsWithTheirText_data();
    void messageBoxesAreAlertsWithTheirText();
};

void MainWindowAccessibilityTest::windowIsAWindowNamedByItsTitle() {
    QAccessibleInterface* window = AccessibleOf(window_.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Torvane"));
}

// As a screen reader user hears the window: every stop of Tab has a role and is said by a name
// (its own, or its caption's), and no caption gives an access key.
void MainWindowAccessibilityTest::tabWalksNamedControls() {
    struct Stop {
        const char* control;
        QAccessible::Role role;
        QString name;
    };
    const Stop stops[] = {
        {"domainEdit", QAccessible::EditableText, QStringLiteral("域名")},
        {"addressEdit", QAccessible::EditableText, QStringLiteral("IP地址")},
        {"closeButton", QAccessible::PushButton, QStringLiteral("关闭")},
        {"addButton", QAccessible::PushButton, QStringLiteral("增加域名")},
        {"resetButton", QAccessible::PushButton, QStringLiteral("初始化解析")},
        {"stockHostsEdit", QAccessible::EditableText, UnseenFieldName},
        {"helpButton", QAccessible::PushButton, QStringLiteral("使用帮助")},
        {"domainEdit", QAccessible::EditableText, QStringLiteral("域名")},
    };
    for (const Stop& stop : stops) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        QCOMPARE(focused->objectName(), QString::fromLatin1(stop.control));
        QAccessibleInterface* accessible = AccessibleOf(focused);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), stop.role);
        QCOMPARE(SpokenName(accessible), stop.name);
        QVERIFY2(accessible->state().focused, stop.control);
        QVERIFY2(accessible->text(QAccessible::Accelerator).isEmpty(), stop.control);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
}

void MainWindowAccessibilityTest::fieldsAreLabelledByTheirLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("words");
    QTest::newRow("域名") << QStringLiteral("domainLabel") << QStringLiteral("domainEdit")
                          << QStringLiteral("域名");
    QTest::newRow("IP地址") << QStringLiteral("addressLabel") << QStringLiteral("addressEdit")
                            << QStringLiteral("IP地址");
}

// The caption is said by its words, not as it is spelled for the eye ("域  名:"), and the
// field is named by them once: by its own name (UI Automation) or by the caption (AT-SPI).
void MainWindowAccessibilityTest::fieldsAreLabelledByTheirLabels() {
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(QString, words);
    auto* caption = Find<QLabel>(qPrintable(label));
    auto* input = Find<QLineEdit>(qPrintable(field));
    QCOMPARE(caption->buddy(), input);

    QAccessibleInterface* inputAccessible = AccessibleOf(input);
    QAccessibleInterface* captionAccessible = AccessibleOf(caption);
    // In Qt's terms the label is the field's Label, and the field is Labelled by it.
    QVERIFY(HasRelation(inputAccessible, QAccessible::Label, caption));
    QVERIFY(HasRelation(captionAccessible, QAccessible::Labelled, input));
    QCOMPARE(captionAccessible->role(), QAccessible::StaticText);
    QCOMPARE(captionAccessible->text(QAccessible::Name), words);
    const QString ownName = inputAccessible->text(QAccessible::Name);
    QVERIFY2(ownName == words || ownName.isEmpty(), qPrintable(ownName));
    QCOMPARE(SpokenName(inputAccessible), words);
}

void MainWindowAccessibilityTest::fieldTextIsOneRunOverAllOfIt_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("domain") << QStringLiteral("domainEdit") << QStringLiteral("bad domain");
    QTest::newRow("address") << QStringLiteral("addressEdit") << QStringLiteral("1.2.3.4");
    QTest::newRow("one character") << QStringLiteral("domainEdit") << QStringLiteral("x");
    QTest::newRow("Chinese domain") << QStringLiteral("domainEdit") << QStringLiteral("中文.测试");
}

// Orca walks a text's attribute runs from offset 0, each run from the end of the one before,
// and reads the text that the runs cover: every run must hold its offset, up to the end.
void MainWindowAccessibilityTest::fieldTextIsOneRunOverAllOfIt() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    auto* input = Find<QLineEdit>(qPrintable(field));
    input->setText(typed);  // QTest types Latin-1 only
    QAccessibleTextInterface* text = AccessibleOf(input)->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), typed.size());

    int covered = 0;
    for (int offset = 0; offset < text->characterCount(); offset = std::max(covered, offset + 1)) {
        int start = -1;
        int end = -1;
        text->attributes(offset, &start, &end);
        QVERIFY2(start <= offset && offset < end,
                 qPrintable(QStringLiteral("run (%1, %2) at %3").arg(start).arg(end).arg(offset)));
        covered = end;
    }
    QCOMPARE(covered, typed.size());
    QCOMPARE(text->text(0, covered), typed);
}

void MainWindowAccessibilityTest::unseenFieldSaysWhatResetWrites() {
    QAccessibleInterface* field = AccessibleOf(Find<QWidget>("stockHostsEdit"));
    QCOMPARE(field->text(QAccessible::Name), UnseenFieldName);
    const QString description = field->text(QAccessible::Description);
    QVERIFY2(description.contains(QStringLiteral("初始化解析")) &&
                 description.contains(QStringLiteral("hosts")),
             qPrintable(description));
    QVERIFY(field->state().multiLine);
}

// Pressing the link through the accessibility interface does what a click does, and nothing
// of what the mouse does on the way there.
void MainWindowAccessibilityTest::linkIsALinkWhosePressOpensTheSite() {
    auto* label = Find<QLabel>("siteLink");
    QAccessibleInterface* link = AccessibleOf(label);
    QVERIFY(link != nullptr);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("站长常用工具"));
    QVERIFY(link->state().linked);
    QVERIFY(link->text(QAccessible::Accelerator).isEmpty());

    QAccessibleActionInterface* actions = link->actionInterface();
    QVERIFY(actions != nullptr);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());

    QCOMPARE(opened_.size(), 1u);
    QCOMPARE(opened_[0].address, std::u16string(torvane::SiteHomeUrl));
    QCOMPARE(opened_[0].owner, window_.get());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    QVERIFY(!window_->testAttribute(Qt::WA_SetCursor));
    QVERIFY(!QFile::exists(hostsPath_));
}

// As a click, the press does nothing while the window takes no input: under a message box,
// and while the privileged writer runs, when the window is disabled.
void MainWindowAccessibilityTest::linkOffersNoActionWhileWindowTakesNoInput() {
    QAccessibleActionInterface* link = AccessibleOf(Find<QLabel>("siteLink"))->actionInterface();
    const QStringList press{QAccessibleActionInterface::pressAction()};

    QStringList actionsUnderBox{QStringLiteral("<no box showed>")};
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        actionsUnderBox = link->actionNames();
        link->doAction(QAccessibleActionInterface::pressAction());
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(Find<QPushButton>("addButton"), Qt::LeftButton);  // empty fields: a box
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(actionsUnderBox, QStringList());
    QVERIFY(opened_.empty());
    QCOMPARE(link->actionNames(), press);

    window_->setEnabled(false);
    QCOMPARE(link->actionNames(), QStringList());
    link->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(opened_.empty());

    window_->setEnabled(true);
    QCOMPARE(link->actionNames(), press);
}

void MainWindowAccessibilityTest::messageBoxesAreAlertsWithTheirText_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("hostsIsFolder");
    QTest::addColumn<QString>("text");
    QTest::newRow("added") << QStringLiteral("abc.test") << false
                           << QStringLiteral("增加域名成功!");
    QTest::newRow("refused") << QStringLiteral("ab.test") << false
                             << QStringLiteral("填写域名不正确!");
    // The text of an error box is the error's own message.
    QTest::newRow("write failed") << QStringLiteral("abc.test") << true << QString();
}

void MainWindowAccessibilityTest::messageBoxesAreAlertsWithTheirText() {
    QFETCH(QString, domain);
    QFETCH(bool, hostsIsFolder);
    QFETCH(QString, text);
    if (hostsIsFolder) {
        window_->SetHostsPath(folder_->path().toStdU16String());
    }
    QTest::keyClicks(Find<QLineEdit>("domainEdit"), domain);
    QTest::keyClicks(Find<QLineEdit>("addressEdit"), QStringLiteral("127.0.0.1"));

    MessageBoxCatcher catcher;
    QTest::mouseClick(Find<QPushButton>("addButton"), Qt::LeftButton);

    QCOMPARE(catcher.Boxes().size(), 1u);
    const ShownBox& box = catcher.Boxes().front();
    QVERIFY(!box.text.isEmpty());
    if (!text.isEmpty()) {
        QCOMPARE(box.text, text);
    }
    QCOMPARE(box.accessibleRole, QAccessible::AlertMessage);
    QCOMPARE(box.accessibleName, QStringLiteral("Velquist"));
    QCOMPARE(box.accessibleValue, box.text);
    QVERIFY2(box.accessibleTexts.contains(box.text), qPrintable(box.accessibleTexts.join(u'|')));
    // What Orca 48 reads of an alert: its labels only when they have three space-separated
    // words, which a Chinese sentence has not.
    QCOMPARE(box.accessibleOwnText, box.text);
}

QTEST_MAIN(MainWindowAccessibilityTest)
#include "main_window_accessibility_test.moc"
