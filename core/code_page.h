#pragma once

#include <string>
#include <string_view>

namespace torvane {

// Text as it leaves the program: the ANSI code page on Windows, UTF-8 elsewhere.
// An unpaired surrogate becomes a replacement character.
std::string ToSystemCodePage(std::u16string_view text);

// Text that the system gives in its code page, such as its error messages.
std::u16string FromSystemCodePage(std::string_view bytes);

// UTF-8, with U+FFFD for an unpaired surrogate.
std::string ToUtf8(std::u16string_view text);

// Decodes UTF-8 leniently: each malformed byte becomes U+FFFD.
std::u16string FromUtf8(std::string_view bytes);

}  // namespace torvane
