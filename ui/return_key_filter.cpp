#include "return_key_filter.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace torvane {

namespace {

// Enter on the keypad comes with the keypad modifier; with any other the key is left alone.
bool IsReturnKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

ReturnKeyFilter::ReturnKeyFilter(QObject* parent) : QObject(parent) {}

// As Space: the press puts the button down, the release clicks it, so that a held key clicks
// once. Every press counts, a repeat too: after a message box that Return closed, Qt for
// Windows never saw that key's release and reports the next press of it as a repeat.
bool ReturnKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !IsReturnKey(event)) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        button->setDown(true);
    } else if (!static_cast<QKeyEvent*>(event)->isAutoRepeat() && button->isDown()) {
        button->click();
    }
    return true;
}

}  // namespace torvane
