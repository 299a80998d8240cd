#include "message_box_accessible.h"

#include <QMessageBox>
#include <QPoint>
#include <QRect>

namespace torvane {

MessageBoxAccessible::MessageBoxAccessible(QMessageBox* box)
    : QAccessibleWidget(box, QAccessible::AlertMessage) {}

QMessageBox* MessageBoxAccessible::Box() const {
    return static_cast<QMessageBox*>(widget());
}

// What Qt's own interface of a message box answers.
QString MessageBoxAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(kind);
            return name.isEmpty() ? Box()->text() : name;
        }
        case QAccessible::Value:
            return Box()->text();
        case QAccessible::Help:
            return Box()->informativeText();
        default:
            return QAccessibleWidget::text(kind);
    }
}

void* MessageBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

void MessageBoxAccessible::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

int MessageBoxAccessible::selectionCount() const {
    return 0;
}

void MessageBoxAccessible::addSelection(int, int) {}

void MessageBoxAccessible::removeSelection(int) {}

void MessageBoxAccessible::setSelection(int, int, int) {}

int MessageBoxAccessible::cursorPosition() const {
    return 0;
}

void MessageBoxAccessible::setCursorPosition(int) {}

QString MessageBoxAccessible::text(int startOffset, int endOffset) const {
    const QString all = Box()->text();
    const auto count = static_cast<int>(all.size());
    if (startOffset < 0 || startOffset > count) {
        return {};
    }
    if (endOffset < 0 || endOffset > count) {
        endOffset = count;
    }
    return endOffset > startOffset ? all.mid(startOffset, endOffset - startOffset) : QString();
}

int MessageBoxAccessible::characterCount() const {
    return static_cast<int>(Box()->text().size());
}

QRect MessageBoxAccessible::characterRect(int) const {
    return {};
}

int MessageBoxAccessible::offsetAtPoint(const QPoint&) const {
    return -1;
}

void MessageBoxAccessible::scrollToSubstring(int, int) {}

// One run without attributes over the whole text.
QString MessageBoxAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

}  // namespace torvane
