#pragma once

#include <QAccessibleWidget>
#include <QString>

class QLineEdit;
class QPoint;
class QRect;

namespace torvane {

// A line edit as Qt presents it (the same texts, states, offsets, boundaries, selections and
// edits), but for three things: the text has no attributes, so one run covers all of it (Qt
// 6.4 and 6.8 answer empty runs, which Orca joins into a line one character short: "bad
// domain" is read "bad domai"); a field without an accessible name of its own has none, where
// Qt would take its caption's text; and the text at an offset is answered also where Qt's
// search never ends and freezes the window (a word or a sentence at the end of a text that
// ends with one, a word at the start of a text that begins with none). Qt's interface is not
// public to derive from, so this one answers through QLineEdit's public API what Qt's answers.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
  public:
    explicit LineEditAccessible(QLineEdit* lineEdit);

    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString& text) override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

  private:
    QLineEdit* LineEdit() const;
    bool ShowsText() const;
};

}  // namespace torvane
