#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "line_edit_accessible.h"
#include "link_label.h"
#include "main_window.h"
#include "message_box_accessible.h"

namespace torvane {

namespace {

// As for a click: not while the window is disabled or a modal box is up.
bool TakesInput(const QWidget* widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    return widget->isEnabled() && (modal == nullptr || modal == widget->window());
}

class LinkLabelAccessible : public QAccessibleWidget {
  public:
    explicit LinkLabelAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return Link()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (TakesInput(widget())) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
        } else if (TakesInput(widget())) {
            Link()->Activate();
        }
    }

  private:
    LinkLabel* Link() const { return static_cast<LinkLabel*>(widget()); }
};

bool IsClass(const QString& className, const QMetaObject& metaObject) {
    return className == QLatin1StringView(metaObject.className());
}

// Qt asks the factories for each class of an object's hierarchy, most derived first, so these
// answer before the ones for QLabel and QWidget.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (IsClass(className, LinkLabel::staticMetaObject)) {
        if (auto* link = qobject_cast<LinkLabel*>(object)) {
            return new LinkLabelAccessible(link);
        }
    }
    if (IsClass(className, MainWindow::staticMetaObject)) {
        if (auto* window = qobject_cast<MainWindow*>(object)) {
            return new QAccessibleWidget(window, QAccessible::Window);
        }
    }
    if (IsClass(className, QMessageBox::staticMetaObject)) {
        if (auto* box = qobject_cast<QMessageBox*>(object)) {
            return new MessageBoxAccessible(box);
        }
    }
    if (IsClass(className, QLineEdit::staticMetaObject)) {
        if (auto* lineEdit = qobject_cast<QLineEdit*>(object)) {
            return new LineEditAccessible(lineEdit);
        }
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace torvane
