#pragma once

#include <string_view>

class QWidget;

namespace torvane {

// Asks the desktop to open the address with its default handler. Whether that worked is
// not examined: a missing browser or network shows nothing.
void OpenWebPage(QWidget* owner, std::u16string_view address);

}  // namespace torvane
