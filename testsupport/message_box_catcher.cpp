#include "message_box_catcher.h"

#include <QAbstractButton>
#include <QApplication>

namespace torvane::testsupport {

namespace {

void CollectStaticTexts(QAccessibleInterface* node, QStringList& texts) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child->role() == QAccessible::StaticText) {
            texts.append(child->text(QAccessible::Name));
        }
        CollectStaticTexts(child, texts);
    }
}

}  // namespace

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
    ShownBox shown;
    shown.title = box->windowTitle();
    shown.text = box->text();
    shown.icon = box->icon();
    shown.buttons = box->standardButtons();
    shown.modality = box->windowModality();
    shown.hasParent = box->parentWidget() != nullptr;
    shown.okText = ok != nullptr ? ok->text() : QString();
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box)) {
        shown.accessibleRole = accessible->role();
        shown.accessibleName = accessible->text(QAccessible::Name);
        shown.accessibleValue = accessible->text(QAccessible::Value);
        if (QAccessibleTextInterface* text = accessible->textInterface()) {
            shown.accessibleOwnText = text->text(0, text->characterCount());
        }
        CollectStaticTexts(accessible, shown.accessibleTexts);
    }
    boxes_.push_back(shown);
    if (ok != nullptr) {
        ok->click();
    } else {
        box->done(0);
    }
}

}  // namespace torvane::testsupport
