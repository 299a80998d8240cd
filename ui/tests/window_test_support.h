#pragma once

// Helpers shared by the window's tests: controls by name, a hosts file of the test's own,
// and a catcher that records and dismisses the message boxes that the window opens.

#include <vector>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

template <typename Control>
Control* FindControl(const QWidget& window, const char* name) {
    return window.findChild<Control*>(QString::fromLatin1(name));
}

// The whole file, or an empty array when it does not exist.
inline QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool hasParent = false;
};

// Polls for a modal message box while it lives, notes what it shows and presses OK, so
// that a handler's blocking exec() returns inside the test.
class MessageBoxCatcher {
  public:
    MessageBoxCatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { DismissActiveBox(); });
        timer_.start();
    }

    const std::vector<ShownBox>& Boxes() const { return boxes_; }

  private:
    void DismissActiveBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        boxes_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                          box->windowModality(), box->parentWidget() != nullptr});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->done(0);
        }
    }

    QTimer timer_;
    std::vector<ShownBox> boxes_;
};
