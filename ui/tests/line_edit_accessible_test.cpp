// LineEditAccessible against Qt's own interface of the same line edit: it answers as Qt does in
// all but the attribute runs and the text at the offsets where Qt's own search never ends. This
// program never opens the window, so Qt's own interface is the one that QAccessible hands out
// (the window installs the factory that answers for line edits).

#include <algorithm>
#include <iterator>

#include <QAccessible>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include "line_edit_accessible.h"

using torvane::LineEditAccessible;

namespace {

// Ends the test with the question that it names when that question is not answered in time:
// a search that never ends fails the test instead of holding it.
class QuestionWatchdog : public QThread {
  public:
    static constexpr int BoundMilliseconds = 10000;

    ~QuestionWatchdog() override {
        {
            const QMutexLocker lock(&mutex_);
            stopping_ = true;
        }
        changed_.wakeAll();
        wait();
    }

    void Arm(const QString& question) {
        const QMutexLocker lock(&mutex_);
        question_ = question;
        deadline_ = QDeadlineTimer(BoundMilliseconds);
        changed_.wakeAll();
    }

    void Disarm() {
        const QMutexLocker lock(&mutex_);
        question_.clear();
    }

  protected:
    void run() override {
        QMutexLocker lock(&mutex_);
        while (!stopping_) {
            if (!question_.isEmpty() && deadline_.hasExpired()) {
                qFatal("no answer within %d ms: %s", BoundMilliseconds, qPrintable(question_));
            }
            if (question_.isEmpty()) {
                changed_.wait(&mutex_);
            } else {
                changed_.wait(&mutex_, deadline_);
            }
        }
    }

  private:
    QMutex mutex_;
    QWaitCondition changed_;
    QString question_;
    QDeadlineTimer deadline_;
    bool stopping_ = false;
};

enum class Side { At, Before, After };

struct Boundary {
    QAccessible::TextBoundaryType type;
    const char* name;
};

const Boundary Boundaries[] = {
    {QAccessible::CharBoundary, "char"},         {QAccessible::WordBoundary, "word"},
    {QAccessible::SentenceBoundary, "sentence"}, {QAccessible::ParagraphBoundary, "paragraph"},
    {QAccessible::LineBoundary, "line"},         {QAccessible::NoBoundary, "no boundary"},
};

const char* SideName(Side side) {
    switch (side) {
        case Side::At:
            return "at";
        case Side::Before:
            return "before";
        case Side::After:
            return "after";
    }
    return "";
}

// The text and offsets that a question gets, as one line.
QString Ask(QAccessibleTextInterface* text, Side side, int offset,
            QAccessible::TextBoundaryType boundary) {
    int start = -3;
    int end = -3;
    QString answer;
    switch (side) {
        case Side::At:
            answer = text->textAtOffset(offset, boundary, &start, &end);
            break;
        case Side::Before:
            answer = text->textBeforeOffset(offset, boundary, &start, &end);
            break;
        case Side::After:
            answer = text->textAfterOffset(offset, boundary, &start, &end);
            break;
    }
    return QStringLiteral("'%1' (%2, %3)").arg(answer).arg(start).arg(end);
}

// Where Qt's own answer at an offset searches on forever: after a word or a sentence that ends
// the text, and before the first word of a text that begins with none. The offset is the one
// that Qt searches from: -1 is the length, -2 the cursor.
struct QtLoop {
    const char16_t* text;
    int offset;
    QAccessible::TextBoundaryType boundary;
    const char16_t* answer;
    int start;
    int end;
};

const QtLoop QtLoops[] = {
    {u"abc.test", 8, QAccessible::WordBoundary, u"", -1, -1},
    {u"abc.test", 8, QAccessible::SentenceBoundary, u"", -1, -1},
    {u"bad domain", 10, QAccessible::WordBoundary, u"", -1, -1},
    {u"bad domain", 10, QAccessible::SentenceBoundary, u"", -1, -1},
    {u"例子.测试", 0, QAccessible::WordBoundary, u"例子.测试", 0, 5},
    {u"例子.测试", 5, QAccessible::SentenceBoundary, u"", -1, -1},
    {u" a.", 0, QAccessible::WordBoundary, u" ", 0, 1},
    {u" a.", 3, QAccessible::SentenceBoundary, u"", -1, -1},
    {u"1.2.3.4", 7, QAccessible::WordBoundary, u"", -1, -1},
    {u"1.2.3.4", 7, QAccessible::SentenceBoundary, u"", -1, -1},
    {u"Go. Now, x", 10, QAccessible::WordBoundary, u"", -1, -1},
    {u"Go. Now, x", 10, QAccessible::SentenceBoundary, u"", -1, -1},
    {u"a b", 3, QAccessible::WordBoundary, u"", -1, -1},
    {u"a b", 3, QAccessible::SentenceBoundary, u"", -1, -1},
};

bool QtLoopsAt(const QLineEdit& field, int offset, QAccessible::TextBoundaryType boundary) {
    if (field.echoMode() != QLineEdit::Normal) {
        return false;  // Qt tells no text of such a field
    }
    if (offset == -1) {
        offset = static_cast<int>(field.text().size());
    } else if (offset == -2) {
        offset = field.cursorPosition();
    }
    for (const QtLoop& loop : QtLoops) {
        if (field.text() == QString::fromUtf16(loop.text) && offset == loop.offset &&
            boundary == loop.boundary) {
            return true;
        }
    }
    return false;
}

// Everything but the boundaries that a screen reader may ask of the text, an answer a line.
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
    for (int offset = -1; offset <= text->characterCount(); ++offset) {
        answers << text->text(offset, offset + 2);
        const QRect rect = text->characterRect(offset);
        answers << QStringLiteral("rect %1 %2 %3 %4")
                       .arg(rect.x())
                       .arg(rect.y())
                       .arg(rect.width())
                       .arg(rect.height());
    }
    return answers;
}

}  // namespace

class LineEditAccessibleTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void answersAsQtDoes_data();
    void answersAsQtDoes();
    void answersTextWhereQtSearchesForever_data();
    void answersTextWhereQtSearchesForever();
    void editsAndSelectsAsQtDoes();
    void namesNoFieldByItsCaptionsText();

  private:
    QString AskInTime(const QString& question, QAccessibleInterface* accessible, Side side,
                      int offset, QAccessible::TextBoundaryType boundary);

    QuestionWatchdog watchdog_;
};

void LineEditAccessibleTest::initTestCase() {
    watchdog_.start();
}

QString LineEditAccessibleTest::AskInTime(const QString& question, QAccessibleInterface* accessible,
                                          Side side, int offset,
                                          QAccessible::TextBoundaryType boundary) {
    watchdog_.Arm(question);
    QString answer = Ask(accessible->textInterface(), side, offset, boundary);
    watchdog_.Disarm();
    return answer;
}

void LineEditAccessibleTest::answersAsQtDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLineEdit::EchoMode>("echo");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("cursor");
    QTest::newRow("empty") << QString() << QLineEdit::Normal << false << 0;
    QTest::newRow("domain") << QStringLiteral("abc.test") << QLineEdit::Normal << false << 8;
    QTest::newRow("with a space") << QStringLiteral("bad domain") << QLineEdit::Normal << false
                                  << 4;
    QTest::newRow("Chinese") << QStringLiteral("例子.测试") << QLineEdit::Normal << false << 0;
    QTest::newRow("a space first") << QStringLiteral(" a.") << QLineEdit::Normal << false << 2;
    QTest::newRow("address") << QStringLiteral("1.2.3.4") << QLineEdit::Normal << false << 6;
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

    // Text at, before and after every offset (-1 is the length, -2 the cursor, the others
    // outside the text), for every boundary, where Qt answers.
    const auto length = static_cast<int>(text.size());
    for (int offset = -3; offset <= length + 1; ++offset) {
        for (const Boundary& boundary : Boundaries) {
            for (Side side : {Side::At, Side::Before, Side::After}) {
                if (side == Side::At && QtLoopsAt(field, offset, boundary.type)) {
                    continue;  // answersTextWhereQtSearchesForever
                }
                const QString question = QStringLiteral("text %1 offset %2, %3")
                                             .arg(SideName(side))
                                             .arg(offset)
                                             .arg(QLatin1StringView(boundary.name));
                const QString qtAnswer =
                    AskInTime(question + QStringLiteral(", Qt's"), qt, side, offset, boundary.type);
                const QString answer = AskInTime(question, &ours, side, offset, boundary.type);
                QVERIFY2(answer == qtAnswer,
                         qPrintable(question + QStringLiteral(": ") + answer +
                                    QStringLiteral(" where Qt answers ") + qtAnswer));
            }
        }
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

void LineEditAccessibleTest::answersTextWhereQtSearchesForever_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < static_cast<int>(std::size(QtLoops)); ++i) {
        const QtLoop& loop = QtLoops[i];
        const auto* boundary =
            std::find_if(std::begin(Boundaries), std::end(Boundaries),
                         [&](const Boundary& b) { return b.type == loop.boundary; });
        QTest::addRow("%s at %d of '%s'", boundary->name, loop.offset,
                      qPrintable(QString::fromUtf16(loop.text)))
            << i;
    }
}

// The same answer for the offset, the length where it is the end, and the cursor there.
void LineEditAccessibleTest::answersTextWhereQtSearchesForever() {
    QFETCH(int, index);
    const QtLoop& loop = QtLoops[index];
    QLineEdit field(QString::fromUtf16(loop.text));
    field.setCursorPosition(loop.offset);
    LineEditAccessible ours(&field);
    const QString expected = QStringLiteral("'%1' (%2, %3)")
                                 .arg(QString::fromUtf16(loop.answer))
                                 .arg(loop.start)
                                 .arg(loop.end);
    QList<int> offsets{loop.offset, -2};
    if (loop.offset == field.text().size()) {
        offsets.append(-1);
    }
    for (int offset : offsets) {
        const QString question = QStringLiteral("text at offset %1").arg(offset);
        QCOMPARE(AskInTime(question, &ours, Side::At, offset, loop.boundary), expected);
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
