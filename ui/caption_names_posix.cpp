#include <QLabel>

#include "caption_names.h"

namespace torvane {

void NameByCaption(QLabel* caption, QWidget* field, const QString& words) {
    caption->setBuddy(field);
    caption->setAccessibleName(words);
}

}  // namespace torvane
