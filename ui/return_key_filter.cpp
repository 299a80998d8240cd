#include "return_key_filter.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace torvane {

ReturnKeyFilter::ReturnKeyFilter(QObject* parent) : QObject(parent) {}

bool ReturnKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the keypad comes with the keypad modifier; with any other the key is left alone.
    if (!returnKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return QObject::eventFilter(watched, event);
    }
    // A held key presses once; its repeats are taken so that they reach no one else.
    if (!key->isAutoRepeat()) {
        button->animateClick();
    }
    return true;
}

}  // namespace torvane
