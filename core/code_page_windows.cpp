#include "code_page.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace torvane {

// The ANSI code page; characters it lacks (and unpaired surrogates) become its default
// character.
std::string ToSystemCodePage(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("text too long for the ANSI code page conversion");
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int wideLength = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        throw std::runtime_error("ANSI code page conversion failed");
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, wideLength, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace torvane
