#include "code_page.h"

#include <windows.h>

#include <climits>

#include "errors.h"
#include "message_language.h"

namespace torvane {

namespace {

// The Win32 conversions count in int; longer texts are refused rather than cut.
int CheckedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw Error(Tr("The text is too long to convert to the system's code page."));
    }
    return static_cast<int>(size);
}

[[noreturn]] void ThrowConversionError() {
    throw Error(Filled(Tr("The text cannot be converted between the system's code page and "
                          "Unicode (error %1$s)."),
                       {FromUtf8(std::to_string(::GetLastError()))}));
}

}  // namespace

// The ANSI code page; characters it lacks (and unpaired surrogates) become its default
// character.
std::string ToSystemCodePage(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int wideLength = CheckedLength(text.size());
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        ThrowConversionError();
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, wide, wideLength, out.data(), size, nullptr, nullptr) !=
        size) {
        ThrowConversionError();
    }
    return out;
}

std::u16string FromSystemCodePage(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int length = CheckedLength(bytes.size());
    const int size = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) {
        ThrowConversionError();
    }
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length,
                              reinterpret_cast<wchar_t*>(out.data()), size) != size) {
        ThrowConversionError();
    }
    return out;
}

}  // namespace torvane
