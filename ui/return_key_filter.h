#pragma once

#include <QObject>

class QEvent;

namespace torvane {

// Makes Return and Enter press the button that it watches, as Space does: a Windows button
// takes both, and screen-reader users press Return by habit. It makes no button a default
// one, so Return in a field still presses nothing.
class ReturnKeyFilter : public QObject {
    Q_OBJECT

  public:
    explicit ReturnKeyFilter(QObject* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace torvane
