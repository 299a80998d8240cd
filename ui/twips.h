#pragma once

#include <QRect>

namespace torvane {

// The window's layout is given in twips; at 96 dots per inch 15 twips make one pixel.
// Qt's logical pixels keep that ratio on screens of any density.
constexpr int TwipsToPixels(int twips) {
    constexpr int twipsPerPixel = 15;
    return (2 * twips + twipsPerPixel) / (2 * twipsPerPixel);
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

}  // namespace torvane
