#pragma once

#include <QLabel>
#include <QString>

class QMouseEvent;
class QWidget;

namespace torvane {

// A label that works as a link: a left click on it, or the press action that a screen reader
// offers (see accessibility.h), emits activated().
class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    LinkLabel(const QString& text, QWidget* parent);

    // What a click does, for the accessibility interface.
    void Activate();

  signals:
    void activated();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace torvane
