#include "link_label.h"

#include <QMouseEvent>

namespace torvane {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void LinkLabel::Activate() {
    emit activated();
}

// A click is a release of the left button over the label.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Activate();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace torvane
