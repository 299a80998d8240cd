#pragma once

#include <QFont>

namespace torvane {

// "宋体" at 10.5 pt, the font of the input fields and the site link. Where SimSun is not
// installed, a CJK font that has the glyphs stands in, so the texts never show boxes.
QFont SongFont();

}  // namespace torvane
