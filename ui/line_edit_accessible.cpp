#include "line_edit_accessible.h"

#include <QAccessible>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QTextBoundaryFinder>
#include <QValidator>

namespace torvane {

namespace {

bool IsStartOrEndOfItem(const QTextBoundaryFinder& finder) {
    return finder.boundaryReasons().testAnyFlags(QTextBoundaryFinder::StartOfItem |
                                                 QTextBoundaryFinder::EndOfItem);
}

// The text at an offset as Qt finds it: back from the offset to the last start or end of an
// item (or the text's start), then on to the next one (or the text's end). Qt's own search
// never ends in two places: where the walk back stops at the text's end (after a word or a
// sentence that ends it), and where it runs off the start of a text that begins with no word
// (a space; Chinese, which has no word items). At the end nothing starts: no text at -1, -1,
// as Qt answers for a character there. At the start the item starts at 0, as Qt finds it from
// the next offset.
QString ItemAtOffset(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type,
                     int* startOffset, int* endOffset) {
    const auto length = static_cast<int>(text.size());
    if (offset == -1) {
        offset = length;
    }
    *startOffset = *endOffset = -1;
    if (text.isEmpty() || offset < 0 || offset > length) {
        return QString();
    }
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(offset);
    while (finder.position() > 0 && !IsStartOrEndOfItem(finder)) {
        finder.toPreviousBoundary();
    }
    const auto start = static_cast<int>(finder.position());
    if (start == length) {
        return QString();
    }
    do {
        finder.toNextBoundary();
    } while (finder.position() < length && !IsStartOrEndOfItem(finder));
    *startOffset = start;
    *endOffset = static_cast<int>(finder.position());
    return text.mid(start, *endOffset - start);
}

}  // namespace

LineEditAccessible::LineEditAccessible(QLineEdit* lineEdit)
    : QAccessibleWidget(lineEdit, QAccessible::EditableText) {
    // As Qt's: a screen reader learns that these signals change the field.
    addControllingSignal(QLatin1StringView("textChanged(const QString&)"));
    addControllingSignal(QLatin1StringView("returnPressed()"));
}

QLineEdit* LineEditAccessible::LineEdit() const {
    return static_cast<QLineEdit*>(widget());
}

// A password or an unechoed field tells no text, only how long it is.
bool LineEditAccessible::ShowsText() const {
    return LineEdit()->echoMode() == QLineEdit::Normal;
}

QString LineEditAccessible::text(QAccessible::Text kind) const {
    // Qt names a field that has no name by its caption's text, as spelled for the eye. A
    // screen reader reads the caption for the field itself (labelled-by), by the caption's own
    // accessible name.
    if (kind == QAccessible::Name) {
        return widget()->accessibleName();
    }
    QString text;
    if (kind == QAccessible::Value) {
        if (ShowsText()) {
            text = LineEdit()->text();
        } else if (LineEdit()->echoMode() != QLineEdit::NoEcho) {
            text = QString(LineEdit()->text().size(), u'*');
        }
    }
    if (text.isEmpty()) {
        text = QAccessibleWidget::text(kind);
    }
    if (text.isEmpty() && kind == QAccessible::Description) {
        text = LineEdit()->placeholderText();
    }
    return text;
}

void LineEditAccessible::setText(QAccessible::Text kind, const QString& text) {
    if (kind != QAccessible::Value) {
        QAccessibleWidget::setText(kind, text);
        return;
    }
    QString newText = text;
    if (const QValidator* validator = LineEdit()->validator()) {
        int position = 0;
        if (validator->validate(newText, position) != QValidator::Acceptable) {
            return;
        }
    }
    LineEdit()->setText(newText);
}

QAccessible::State LineEditAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.readOnly = LineEdit()->isReadOnly();
    state.passwordEdit = !ShowsText();
    state.selectableText = true;
    return state;
}

void* LineEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

void LineEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0) {
        return;
    }
    *startOffset = LineEdit()->selectionStart();
    *endOffset = *startOffset + static_cast<int>(LineEdit()->selectedText().size());
}

int LineEditAccessible::selectionCount() const {
    return LineEdit()->hasSelectedText() ? 1 : 0;
}

void LineEditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) {
        LineEdit()->deselect();
    }
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) {
        LineEdit()->setSelection(startOffset, endOffset - startOffset);
    }
}

int LineEditAccessible::cursorPosition() const {
    return LineEdit()->cursorPosition();
}

void LineEditAccessible::setCursorPosition(int position) {
    LineEdit()->setCursorPosition(position);
}

QString LineEditAccessible::text(int startOffset, int endOffset) const {
    if (startOffset > endOffset || !ShowsText()) {
        return QString();
    }
    return LineEdit()->text().mid(startOffset, endOffset - startOffset);
}

// Offset -2 is the cursor, in IAccessible2's terms as in Qt's.
QString LineEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    if (!ShowsText()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    return QAccessibleTextInterface::textBeforeOffset(offset == -2 ? cursorPosition() : offset,
                                                      boundaryType, startOffset, endOffset);
}

QString LineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    if (!ShowsText()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    return QAccessibleTextInterface::textAfterOffset(offset == -2 ? cursorPosition() : offset,
                                                     boundaryType, startOffset, endOffset);
}

// Qt's own answers before and after an offset walk one way to an end of the text and always
// end; its answer at an offset may walk on forever (ItemAtOffset).
QString LineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    if (!ShowsText()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    if (offset == -2) {
        offset = cursorPosition();
    }
    switch (boundaryType) {
        case QAccessible::CharBoundary:
            return ItemAtOffset(LineEdit()->text(), offset, QTextBoundaryFinder::Grapheme,
                                startOffset, endOffset);
        case QAccessible::WordBoundary:
            return ItemAtOffset(LineEdit()->text(), offset, QTextBoundaryFinder::Word, startOffset,
                                endOffset);
        case QAccessible::SentenceBoundary:
            return ItemAtOffset(LineEdit()->text(), offset, QTextBoundaryFinder::Sentence,
                                startOffset, endOffset);
        default:
            // Lines and the whole text, found by index.
            return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset,
                                                          endOffset);
    }
}

int LineEditAccessible::characterCount() const {
    return static_cast<int>(LineEdit()->text().size());
}

// As Qt places a character: at its advance from the start of the text (cut to whole pixels),
// at the top margin, as high as a line of the field's font.
QRect LineEditAccessible::characterRect(int offset) const {
    const QString character = text(offset, offset + 1);
    if (character.isEmpty()) {
        return QRect();
    }
    const QFont font = LineEdit()->font();
    const QFontMetrics metrics(font);
    const auto x =
        static_cast<int>(QFontMetricsF(font).horizontalAdvance(LineEdit()->text().left(offset)));
    QRect rect(x, LineEdit()->textMargins().top(), metrics.horizontalAdvance(character),
               metrics.height());
    rect.moveTo(LineEdit()->mapToGlobal(rect.topLeft()));
    return rect;
}

int LineEditAccessible::offsetAtPoint(const QPoint& point) const {
    return LineEdit()->cursorPositionAt(LineEdit()->mapFromGlobal(point));
}

void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    LineEdit()->setCursorPosition(endIndex);
    LineEdit()->setCursorPosition(startIndex);
}

QString LineEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const int count = characterCount();
    if (offset == -2) {
        offset = cursorPosition();
    }
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = count;
    return QString();
}

void LineEditAccessible::deleteText(int startOffset, int endOffset) {
    LineEdit()->setText(LineEdit()->text().remove(startOffset, endOffset - startOffset));
}

void LineEditAccessible::insertText(int offset, const QString& text) {
    LineEdit()->setText(LineEdit()->text().insert(offset, text));
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    LineEdit()->setText(LineEdit()->text().replace(startOffset, endOffset - startOffset, text));
}

}  // namespace torvane
