#pragma once

#include <QAccessibleWidget>
#include <QString>

class QMessageBox;
class QPoint;
class QRect;

namespace torvane {

// A message box as Qt presents it (an alert named by its caption, its text as the value, its
// label and button as children) whose text is also the alert's own text. Orca 48 reads an
// alert's description, else its own text, else only those of its labels that have three words
// or more, split at spaces, which a Chinese sentence never has. Orca 43 reads the labels of any
// length and never the alert's own text: each reads the box's text once.
class MessageBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit MessageBoxAccessible(QMessageBox* box);

    QString text(QAccessible::Text kind) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface: the box's text, read-only, without a caret or a selection.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

  private:
    QMessageBox* Box() const;
};

}  // namespace torvane
