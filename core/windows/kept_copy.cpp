#include "kept_copy.h"

#include <windows.h>

#include "code_page.h"
#include "file_access.h"
#include "file_io.h"
#include "file_names.h"
#include "message_language.h"
#include "temporary_file.h"
#include "unique_handle.h"

namespace torvane::windows {

namespace {

std::wstring KeptPath(std::u16string_view path) {
    return WidePath(path) + std::wstring(KeptCopySuffix.begin(), KeptCopySuffix.end());
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::u16string KeptCopyShown(std::u16string_view path) {
    return InQuotes(std::u16string(path) + FromUtf8(KeptCopySuffix));
}

KeptCopy::KeptCopy(std::u16string_view path)
    : path_(path), kept_(KeptPath(path)), older_(kept_ + L"-older") {}

KeptCopy::~KeptCopy() {
    if (!saved_ || committed_) {
        return;
    }
    if (hasOlder_) {
        ::MoveFileExW(older_.c_str(), kept_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    } else {
        ::DeleteFileW(kept_.c_str());
    }
}

std::error_code KeptCopy::Save(std::string_view content) {
    const auto slash = kept_.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : kept_.substr(0, slash);
    ::DeleteFileW(older_.c_str());  // what a killed writer left
    wchar_t temp[MAX_PATH + 1];
    if (::GetTempFileNameW(folder.c_str(), L"tvn", 0, temp) == 0) {
        const std::error_code error = LastError();
        if (error == std::errc::permission_denied || error == std::errc::read_only_file_system) {
            return error;
        }
        ThrowWriteError(path_, FileStep::Write, error);
    }
    RemoveUnlessKept cleanup(temp);
    UniqueHandle file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        ThrowWriteError(path_, FileStep::Write, LastError());
    }
    WriteTempFile(path_, file, content);
    hasOlder_ = ::CreateHardLinkW(older_.c_str(), kept_.c_str(), nullptr) != 0;
    if (!::MoveFileExW(temp, kept_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::error_code error = LastError();
        if (hasOlder_) {
            ::DeleteFileW(older_.c_str());
        }
        ThrowWriteError(path_, FileStep::Write, error);
    }
    cleanup.keep();
    saved_ = true;
    return {};
}

void KeptCopy::Commit() {
    committed_ = true;
    if (hasOlder_) {
        ::DeleteFileW(older_.c_str());
    }
}

bool KeptCopyExists(std::u16string_view path) {
    return Exists(KeptPath(path));
}

std::error_code DropKeptCopy(std::u16string_view path) {
    const std::wstring kept = KeptPath(path);
    if (!::DeleteFileW(kept.c_str())) {
        const std::error_code error = LastError();
        if (Exists(kept)) {
            return error;
        }
    }
    return {};
}

std::optional<std::string> ReadKeptCopy(std::u16string_view path) {
    const std::wstring kept = KeptPath(path);
    const DWORD attributes = ::GetFileAttributesW(kept.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        ThrowWriteError(path, FileStep::Open, ErrorFrom(error));
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        RefuseForeignKeptCopy(path, KeptCopyShown(path));
    }
    UniqueHandle file(::CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        RefuseForeignKeptCopy(path, KeptCopyShown(path));
    }
    std::string content;
    if (const auto error = ReadAll(file.get(), content)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    return content;
}

}  // namespace torvane::windows
