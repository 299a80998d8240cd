#include "message_box_catcher.h"

#include <QAbstractButton>
#include <QApplication>

namespace torvane::testsupport {

MessageBoxCatcher::MessageBoxCatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { DismissActiveBox(); });
    timer_.start();
}

void MessageBoxCatcher::DismissActiveBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
        return;
    }
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    boxes_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                      box->windowModality(), box->parentWidget() != nullptr,
                      ok != nullptr ? ok->text() : QString()});
    if (ok != nullptr) {
        ok->click();
    } else {
        box->done(0);
    }
}

}  // namespace torvane::testsupport
