#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

namespace torvane {

namespace {

// Windows text ends its lines with CR LF.
std::u16string WithCrLf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char16_t c : text) {
        if (c == u'\n') {
            out += u'\r';
        }
        out += c;
    }
    return out;
}

// A console shows Unicode text as it is, whatever its code page, through WriteConsoleW. Output
// that goes to a file or a pipe is written in the console's output code page, which is what
// the program reading it (cmd, PowerShell) expects; without a console, in the ANSI code page.
bool WriteTo(DWORD which, std::u16string_view text) {
    if (text.empty()) {
        return true;
    }
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return false;
    }
    const std::u16string lines = WithCrLf(text);
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const auto* wide = reinterpret_cast<const wchar_t*>(lines.data());
        std::size_t done = 0;
        while (done < lines.size()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(lines.size() - done, 8192));
            DWORD written = 0;
            if (!::WriteConsoleW(handle, wide + done, chunk, &written, nullptr) || written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0) {
        codePage = CP_ACP;
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(lines.data());
    const int wideLength = static_cast<int>(lines.size());
    const int size =
        ::WideCharToMultiByte(codePage, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return false;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, wide, wideLength, bytes.data(), size, nullptr, nullptr);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                         &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

// The wide command line, so that every character of a domain or a path arrives, not only
// those of the ANSI code page.
std::vector<std::u16string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::u16string> arguments;
    if (words == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        const wchar_t* word = words[i];
        arguments.emplace_back(word, word + ::wcslen(word));
    }
    ::LocalFree(words);
    return arguments;
}

bool WriteStandardOutput(std::u16string_view text) {
    return WriteTo(STD_OUTPUT_HANDLE, text);
}

bool WriteStandardError(std::u16string_view text) {
    return WriteTo(STD_ERROR_HANDLE, text);
}

void UseBinaryStandardInput() {
    // The text mode would turn CR LF into LF and stop at Ctrl-Z.
    _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace torvane
