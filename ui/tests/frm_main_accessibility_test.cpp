// What a screen reader is told about the window, through Qt's accessibility interfaces: the
// names and roles that Tab walks through, the labels of the fields, the unseen field, the site
// link and its press action, and the message boxes.

#include <memory>
#include <string>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "frm_main.h"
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

const QString UnseenFieldName = QStringLiteral("初始化解析写入的hosts文本");

}  // namespace

class FrmMainAccessibilityTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    // First, so that it sees the program's first window: Qt keeps the first interface that it
    // makes for an object, also one made before the window's own kinds were known.
    void windowIsAWindowNamedByItsTitle();
    void tabWalksNamedControls();
    void fieldsAreLabelledByTheirLabels_data();
    void fieldsAreLabelledByTheirLabels();
    void unseenFieldSaysWhatResetWrites();
    void linkIsALinkWhosePressOpensTheSite();
    void linkOffersNoActionWhileWindowTakesNoInput();
    void messageBoxesAreAlertsWithTheirText_data();
    void messageBoxesAreAlertsWithTheirText();
};

void FrmMainAccessibilityTest::windowIsAWindowNamedByItsTitle() {
    QAccessibleInterface* window = AccessibleOf(window_.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Torvane"));
}

// As a screen reader user hears the window: every stop of Tab has a name and a role, and no
// caption gives an access key.
void FrmMainAccessibilityTest::tabWalksNamedControls() {
    struct Stop {
        const char* control;
        QAccessible::Role role;
        QString name;
    };
    const Stop stops[] = {
        {"Text1", QAccessible::EditableText, QStringLiteral("域名")},
        {"Text2", QAccessible::EditableText, QStringLiteral("IP地址")},
        {"Command3", QAccessible::PushButton, QStringLiteral("关闭")},
        {"Command2", QAccessible::PushButton, QStringLiteral("增加域名")},
        {"Command1", QAccessible::PushButton, QStringLiteral("初始化解析")},
        {"Text3", QAccessible::EditableText, UnseenFieldName},
        {"Command4", QAccessible::PushButton, QStringLiteral("使用帮助")},
        {"Text1", QAccessible::EditableText, QStringLiteral("域名")},
    };
    for (const Stop& stop : stops) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        QCOMPARE(focused->objectName(), QString::fromLatin1(stop.control));
        QAccessibleInterface* accessible = AccessibleOf(focused);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), stop.role);
        QCOMPARE(accessible->text(QAccessible::Name), stop.name);
        QVERIFY2(accessible->state().focused, stop.control);
        QVERIFY2(accessible->text(QAccessible::Accelerator).isEmpty(), stop.control);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
}

void FrmMainAccessibilityTest::fieldsAreLabelledByTheirLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::newRow("域名") << QStringLiteral("Label1(0)") << QStringLiteral("Text1");
    QTest::newRow("IP地址") << QStringLiteral("Label1(1)") << QStringLiteral("Text2");
}

void FrmMainAccessibilityTest::fieldsAreLabelledByTheirLabels() {
    QFETCH(QString, label);
    QFETCH(QString, field);
    auto* caption = Find<QLabel>(qPrintable(label));
    auto* input = Find<QLineEdit>(qPrintable(field));
    QCOMPARE(caption->buddy(), input);

    QAccessibleInterface* inputAccessible = AccessibleOf(input);
    QAccessibleInterface* captionAccessible = AccessibleOf(caption);
    // In Qt's terms the label is the field's Label, and the field is Labelled by it.
    QVERIFY(HasRelation(inputAccessible, QAccessible::Label, caption));
    QVERIFY(HasRelation(captionAccessible, QAccessible::Labelled, input));
    QCOMPARE(captionAccessible->role(), QAccessible::StaticText);
}

void FrmMainAccessibilityTest::unseenFieldSaysWhatResetWrites() {
    QAccessibleInterface* field = AccessibleOf(Find<QWidget>("Text3"));
    QCOMPARE(field->text(QAccessible::Name), UnseenFieldName);
    const QString description = field->text(QAccessible::Description);
    QVERIFY2(description.contains(QStringLiteral("初始化解析")) &&
                 description.contains(QStringLiteral("hosts")),
             qPrintable(description));
    QVERIFY(field->state().multiLine);
}

// Pressing the link through the accessibility interface does what a click does, and nothing
// of what the mouse does on the way there.
void FrmMainAccessibilityTest::linkIsALinkWhosePressOpensTheSite() {
    auto* label = Find<QLabel>("Label2");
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
void FrmMainAccessibilityTest::linkOffersNoActionWhileWindowTakesNoInput() {
    QAccessibleActionInterface* link = AccessibleOf(Find<QLabel>("Label2"))->actionInterface();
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
    QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);  // empty fields: a box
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

void FrmMainAccessibilityTest::messageBoxesAreAlertsWithTheirText_data() {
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

void FrmMainAccessibilityTest::messageBoxesAreAlertsWithTheirText() {
    QFETCH(QString, domain);
    QFETCH(bool, hostsIsFolder);
    QFETCH(QString, text);
    if (hostsIsFolder) {
        window_->SetHostsPath(folder_->path().toStdU16String());
    }
    QTest::keyClicks(Find<QLineEdit>("Text1"), domain);
    QTest::keyClicks(Find<QLineEdit>("Text2"), QStringLiteral("127.0.0.1"));

    MessageBoxCatcher catcher;
    QTest::mouseClick(Find<QPushButton>("Command2"), Qt::LeftButton);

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
}

QTEST_MAIN(FrmMainAccessibilityTest)
#include "frm_main_accessibility_test.moc"
