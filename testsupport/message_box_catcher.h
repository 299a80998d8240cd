#pragma once

#include <vector>

#include <QAccessible>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace torvane::testsupport {

struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool hasParent = false;
    // What a screen reader is told: the box's role, name and value, its own text (its text
    // interface's) and the texts of the static texts in it.
    QAccessible::Role accessibleRole = QAccessible::NoRole;
    QString accessibleName;
    QString accessibleValue;
    QString accessibleOwnText;
    QStringList accessibleTexts;
    QString okText;  // the OK button's text, as the language's Qt translation has it
};

// Polls for a modal message box while it lives, notes what it shows and presses OK, so
// that a handler's blocking exec() returns inside the test.
class MessageBoxCatcher {
  public:
    MessageBoxCatcher();

    const std::vector<ShownBox>& Boxes() const { return boxes_; }

  private:
    void DismissActiveBox();

    QTimer timer_;
    std::vector<ShownBox> boxes_;
};

}  // namespace torvane::testsupport
