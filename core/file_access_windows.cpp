#include "file_access.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "code_page.h"
#include "windows/content_replacement.h"
#include "windows/error_category.h"
#include "windows/file_io.h"
#include "windows/file_names.h"
#include "windows/kept_copy.h"
#include "windows/locked_file.h"
#include "windows/unique_handle.h"

namespace torvane {

using windows::ErrorOf;
using windows::LastError;

namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::u16string TrimmedSystemText(std::u16string text) {
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ' ||
                             text.back() == u'.' || text.back() == u'。')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Only Win32 values go to FormatMessageW: the C runtime's errno values (28, no space) would
// read as unrelated Win32 errors ("Out of paper").
std::u16string SystemErrorText(std::error_code reason) {
    if (reason.category() == windows::Win32Category()) {
        return TrimmedSystemText(FromUtf8(reason.message()));
    }
    return TrimmedSystemText(FromSystemCodePage(reason.message()));
}

bool RunsWithAdminRights() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated =
        ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    return elevated;
}

AppendableFile::AppendableFile(std::u16string_view path)
    : path_(path), handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    windows::LockedFile file = windows::OpenLocked(path_);
    handle_ = reinterpret_cast<std::intptr_t>(file.handle.release());
}

AppendableFile::~AppendableFile() {
    if (AsHandle(handle_) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(AsHandle(handle_));
    }
}

std::uint64_t AppendableFile::Size() {
    if (::GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) {
        return 0;
    }
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(AsHandle(handle_), &size)) {
        ThrowWriteError(path_, FileStep::Open, LastError());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

char AppendableFile::LastByte() {
    char byte = 0;
    DWORD read = 0;
    if (!windows::MoveTo(AsHandle(handle_), Size() - 1) ||
        !::ReadFile(AsHandle(handle_), &byte, 1, &read, nullptr) || read != 1) {
        ThrowWriteError(path_, FileStep::Open, LastError());
    }
    return byte;
}

std::size_t AppendableFile::Read(std::uint64_t offset, char* into, std::size_t size) {
    if (::GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) {
        return 0;
    }
    // A file on disk gives less than asked for only at its end.
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t from = offset + done;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(AsHandle(handle_), into + done, wanted, &read, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            ThrowWriteError(path_, FileStep::Open, windows::ErrorFrom(error));
        }
        done += read;
        if (read < wanted) {
            break;
        }
    }
    return done;
}

void AppendableFile::Append(std::string_view bytes) {
    const HANDLE file = AsHandle(handle_);
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    const std::uint64_t oldSize = Size();
    if (disk && !windows::MoveTo(file, 0, FILE_END)) {
        ThrowWriteError(path_, FileStep::Write, LastError());
    }
    std::error_code error = windows::WriteAll(file, bytes);
    // The line is on disk before the user hears that it was added.
    if (!error && disk && !::FlushFileBuffers(file)) {
        error = LastError();
    }
    if (error) {
        // Leave no partial line behind.
        if (disk && windows::MoveTo(file, oldSize)) {
            ::SetEndOfFile(file);
        }
        ThrowWriteError(path_, FileStep::Write, error);
    }
}

void AppendableFile::Close() {
    const HANDLE file =
        AsHandle(std::exchange(handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)));
    if (!::CloseHandle(file)) {
        ThrowWriteError(path_, FileStep::Close, LastError());
    }
}

std::string ReadFileContent(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) {
        ThrowReadError(path, ErrorOf(std::errc::invalid_argument));
    }
    const std::wstring wide(path.begin(), path.end());
    // Opening a folder as a file fails as "access denied", which would read as missing rights.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ThrowReadError(path, ErrorOf(std::errc::is_a_directory));
    }
    windows::UniqueHandle file(::CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        ThrowReadError(path, LastError());
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        ThrowReadError(path, ErrorOf(std::errc::invalid_argument));
    }
    std::string content;
    if (const auto error = windows::ReadAll(file.get(), content)) {
        ThrowReadError(path, error);
    }
    return content;
}

std::u16string KeptCopyPath(std::u16string_view path) {
    return std::u16string(path) + FromUtf8(KeptCopySuffix);
}

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    windows::LockedFile file = windows::OpenLocked(path);
    windows::ReplaceContent(path, file, bytes);
}

void EditFileContent(std::u16string_view path, const ContentEdit& edit) {
    windows::LockedFile file = windows::OpenLocked(path);
    std::string old;
    if (file.disk) {
        if (const auto error = windows::ReadAll(file.handle.get(), old)) {
            ThrowWriteError(path, FileStep::Open, error);
        }
    }
    if (const std::optional<std::string> bytes = edit(old)) {
        windows::ReplaceContent(path, file, *bytes);
    }
}

void EditFileContentInPieces(std::u16string_view path, const PiecesEdit& edit) {
    // Joined here: the Windows replacement writes one content.
    EditFileContent(path, [&](std::string_view old) -> std::optional<std::string> {
        const std::optional<ContentPieces> pieces = edit(old);
        if (!pieces) {
            return std::nullopt;
        }
        std::string bytes;
        for (const std::string_view piece : *pieces) {
            bytes += piece;
        }
        return bytes;
    });
}

void ReplaceFileContentKeepingOld(std::u16string_view path, std::string_view bytes,
                                  const BeforeReplace& beforeWrite) {
    const auto record = [&](std::string_view old) {
        if (beforeWrite) {
            beforeWrite(old, bytes);
        }
    };
    // A file that was not there has no content to keep; the open below creates it empty.
    const bool absent =
        ::GetFileAttributesW(windows::WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::GetLastError() == ERROR_FILE_NOT_FOUND;
    windows::LockedFile file = windows::OpenLocked(path);
    if (!file.disk) {
        record({});
        windows::ReplaceContent(path, file, bytes);
        return;
    }
    std::string old;
    if (const auto error = windows::ReadAll(file.handle.get(), old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    if (absent && old.empty()) {
        // A copy of an earlier file would be taken for what this reset replaced.
        if (const std::error_code kept = windows::DropKeptCopy(path)) {
            RefuseOverOlderCopy(path, windows::KeptCopyShown(path), kept);
        }
        record(old);
        windows::ReplaceContent(path, file, bytes);
        return;
    }
    windows::KeptCopy kept(path);
    const std::error_code refused = kept.Save(old);
    if (refused && windows::KeptCopyExists(path)) {
        RefuseOverOlderCopy(path, windows::KeptCopyShown(path), refused);
    }
    ReachFaultPoint("kept-before-reset");
    record(old);
    windows::ReplaceContent(path, file, bytes);
    kept.Commit();
}

bool RestoreKeptContent(std::u16string_view path, const BeforeReplace& beforeWrite) {
    windows::LockedFile file = windows::OpenLocked(path);
    const std::optional<std::string> kept = windows::ReadKeptCopy(path);
    if (!kept) {
        return false;
    }
    if (beforeWrite) {
        std::string old;
        if (file.disk) {
            if (const auto error = windows::ReadAll(file.handle.get(), old)) {
                ThrowWriteError(path, FileStep::Open, error);
            }
        }
        beforeWrite(old, *kept);
    }
    windows::ReplaceContent(path, file, *kept);
    return true;
}

std::optional<std::string> ReadKeptContent(std::u16string_view path) {
    return windows::ReadKeptCopy(path);
}

}  // namespace torvane
