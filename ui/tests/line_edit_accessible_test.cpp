// LineEditAccessible against Qt's own interface of the same line edit: it answers as Qt does in
// all but the attribute runs. This program never opens the window, so Qt's own interface is
// the one that QAccessible hands out (the window installs the factory that answers for line
// edits).

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QtTest>

#include "line_edit_accessible.h"

using torvane::LineEditAccessible;

namespace {

// Everything a screen reader may ask of the text at every offset, an answer a line.
QStringList TextAnswers(QAccessibleInterface* accessible) {
    QAccessibleTextInterface* text = accessible->textInterface();
    QStringList answers;
    const QAccessible::State state = accessible->state();
    answers << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Value)
            << accessible->text(QAccessible::Description) << QString::number(accessible->role())
            << QStringLiteral("editable %1 read-only %2 password %3 selectable %4 focusable %5")
                   .arg(state.editable)
                   .arg(state.readOnly)
                   .arg(state.passwordEdit)
                   .arg(state.selectableText)
                   .arg(state.focusable);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    answers << QStringLiteral("count %1 cursor %2 selections %3 (%4, %5)")
                   .arg(text->characterCount())
                   .arg(text->cursorPosition())
                   .arg(text->selectionCount())
                   .arg(start)
                   .arg(end);
    const QAccessible::TextBoundaryType boundaries[] = {
        QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::LineBoundary, QAccessible::NoBoundary};
    // -2 is the cursor. Qt's word and sentence boundaries never end at the end of a text that
    // ends a word (offset -1, the length, or the cursor there), so no offset stands there.
    QList<int> offsets{-2};
    for (int offset = 0; offset < text->characterCount(); ++offset) {
        offsets.append(offset);
    }
    for (int offset : offsets) {
        answers << text->text(offset, offset + 2);
        const QRect rect = text->characterRect(offset);
        answers << QStringLiteral("rect %1 %2 %3 %4")
                       .arg(rect.x())
                       .arg(rect.y())
                       .arg(rect.width())
                       .arg(rect.height());
        for (QAccessible::TextBoundaryType boundary : boundaries) {
            QString at = text->textAtOffset(offset, boundary, &start, &end);
            at += QStringLiteral(" (%1, %2) ").arg(start).arg(end);
            at += text->textBeforeOffset(offset, boundary, &start, &end);
            at += QStringLiteral(" (%1, %2) ").arg(start).arg(end);
            at += text->textAfterOffset(offset, boundary, &start, &end);
            answers << at + QStringLiteral(" (%1, %2)").arg(start).arg(end);
        }
    }
    return answers;
}

}  // namespace

class LineEditAccessibleTest : public QObject {
    Q_OBJECT

  private slots:
    void thisQtAnswersEmptyRuns();
    void answersAsQtDoes_data();
    void answersAsQtDoes();
    void editsAndSelectsAsQtDoes();
    void namesNoFieldByItsCaptionsText();
};

// The check that decides whether the window mends line edits, against what this test sees.
void LineEditAccessibleTest::thisQtAnswersEmptyRuns() {
    QLineEdit field(QStringLiteral("bad domain"));
    QAccessibleTextInterface* qt = QAccessible::queryAccessibleInterface(&field)->textInterface();
    int start = -1;
    int end = -1;
    qt->attributes(3, &start, &end);
    QCOMPARE(torvane::QtAnswersEmptyAttributeRuns(), end <= start);
}

void LineEditAccessibleTest::answersAsQtDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLineEdit::EchoMode>("echo");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("cursor");
    QTest::newRow("empty") << QString() << QLineEdit::Normal << false << 0;
    QTest::newRow("domain") << QStringLiteral("bad domain") << QLineEdit::Normal << false << 4;
    QTest::newRow("address") << QStringLiteral("1.2.3.4") << QLineEdit::Normal << false << 6;
    // Not Chinese: Qt's own word boundaries never end in Chinese text.
    QTest::newRow("two sentences")
        << QStringLiteral("Go. Now, x") << QLineEdit::Normal << false << 5;
    QTest::newRow("read-only") << QStringLiteral("a b") << QLineEdit::Normal << true << 1;
    QTest::newRow("password") << QStringLiteral("secret") << QLineEdit::Password << false << 3;
    QTest::newRow("no echo") << QStringLiteral("secret") << QLineEdit::NoEcho << false << 1;
}

void LineEditAccessibleTest::answersAsQtDoes() {
    QFETCH(QString, text);
    QFETCH(QLineEdit::EchoMode, echo);
    QFETCH(bool, readOnly);
    QFETCH(int, cursor);
    QLineEdit field(text);
    field.setEchoMode(echo);
    field.setReadOnly(readOnly);
    field.setPlaceholderText(QStringLiteral("placeholder"));
    field.setCursorPosition(cursor);
    field.resize(200, 24);
    LineEditAccessible ours(&field);
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(&field);
    QVERIFY(qt->textInterface() != nullptr && qt->editableTextInterface() != nullptr);
    QVERIFY(ours.editableTextInterface() != nullptr);

    const QStringList expected = TextAnswers(qt);
    const QStringList answered = TextAnswers(&ours);
    QCOMPARE(answered.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(answered[i], expected[i]);
    }

    // No attributes, in one run over the whole text, at every offset in it.
    for (int offset = 0; offset <= text.size(); ++offset) {
        int start = -1;
        int end = -1;
        QCOMPARE(ours.textInterface()->attributes(offset, &start, &end), QString());
        QCOMPARE(start, 0);
        QCOMPARE(end, text.size());
    }
}

void LineEditAccessibleTest::editsAndSelectsAsQtDoes() {
    QLineEdit qtField(QStringLiteral("bad domain"));
    QLineEdit ourField(QStringLiteral("bad domain"));
    LineEditAccessible ours(&ourField);
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(&qtField);
    for (QAccessibleInterface* accessible : {qt, static_cast<QAccessibleInterface*>(&ours)}) {
        QAccessibleEditableTextInterface* edit = accessible->editableTextInterface();
        QAccessibleTextInterface* text = accessible->textInterface();
        edit->replaceText(4, 10, QStringLiteral("name"));
        edit->insertText(0, QStringLiteral("a "));
        edit->deleteText(2, 6);
        text->addSelection(1, 3);
        text->setCursorPosition(2);
        accessible->setText(QAccessible::Value, accessible->text(QAccessible::Value) + u'.');
        text->setSelection(0, 0, 2);
        text->scrollToSubstring(1, 2);
    }
    QCOMPARE(ourField.text(), qtField.text());
    QCOMPARE(ourField.cursorPosition(), qtField.cursorPosition());
    QCOMPARE(ourField.selectedText(), qtField.selectedText());
    QCOMPARE(TextAnswers(&ours), TextAnswers(qt));
    ours.textInterface()->removeSelection(0);
    QVERIFY(!ourField.hasSelectedText());
    QCOMPARE(ours.textInterface()->offsetAtPoint(ourField.mapToGlobal(QPoint(1, 5))),
             qt->textInterface()->offsetAtPoint(qtField.mapToGlobal(QPoint(1, 5))));
}

// Qt names an unnamed field by its caption's text, as the caption spells it.
void LineEditAccessibleTest::namesNoFieldByItsCaptionsText() {
    QWidget form;
    auto* caption = new QLabel(QStringLiteral("域  名:"), &form);
    auto* field = new QLineEdit(&form);
    caption->setBuddy(field);
    caption->setAccessibleName(QStringLiteral("域名"));
    LineEditAccessible ours(field);
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
             QStringLiteral("域  名:"));
    QCOMPARE(ours.text(QAccessible::Name), QString());
    field->setAccessibleName(QStringLiteral("域名"));
    QCOMPARE(ours.text(QAccessible::Name), QStringLiteral("域名"));
}

QTEST_MAIN(LineEditAccessibleTest)
#include "line_edit_accessible_test.moc"
