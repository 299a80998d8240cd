#include "code_page.h"

namespace torvane {

// Linux desktops and their files speak UTF-8.
std::string ToSystemCodePage(std::u16string_view text) {
    return ToUtf8(text);
}

std::u16string FromSystemCodePage(std::string_view bytes) {
    return FromUtf8(bytes);
}

}  // namespace torvane
