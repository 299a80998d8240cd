#pragma once

#include <string_view>

namespace torvane {

// A box captioned "Velquist" with the text and an OK button, modal for the whole program
// and owned by no window. Returns when the user dismisses it.
void ShowMessage(std::u16string_view text);

// The same box with an error icon, for a failure that the user must not miss.
void ShowError(std::u16string_view text);

}  // namespace torvane
