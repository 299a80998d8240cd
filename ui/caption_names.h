#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace torvane {

// Makes `caption` the label of `field` and tells a screen reader the caption's words, which
// the caption spells out for the eye ("域  名:" says 域名). Where the field itself is named
// differs by platform:
// - AT-SPI (Linux): the caption names the field through the labelled-by relation, which Orca
//   reads for it; a name of the field's own would be read a second time by Orca's flat review,
//   after the caption.
// - UI Automation (Windows): Qt offers no labelled-by there, so the field carries the words.
void NameByCaption(QLabel* caption, QWidget* field, const QString& words);

}  // namespace torvane
