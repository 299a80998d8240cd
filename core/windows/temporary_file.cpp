#include "temporary_file.h"

#include "file_access.h"
#include "file_io.h"
#include "file_names.h"
#include "file_ownership.h"

namespace torvane::windows {

namespace {

constexpr std::wstring_view TempSuffix = L".torvane-new";

}  // namespace

std::wstring TempFileName(const std::wstring& target) {
    return Sibling(target, TempSuffix);
}

HANDLE CreateTempFile(const std::wstring& target) {
    return ::CreateFileW(TempFileName(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

void WriteTempFile(std::u16string_view path, UniqueHandle& temp, std::string_view bytes) {
    if (const auto error = WriteAll(temp.get(), bytes)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (!::FlushFileBuffers(temp.get())) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    if (!::CloseHandle(temp.release())) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

void RemoveLeftoverTempFile(const std::wstring& target) {
    UniqueHandle temp(OpenSibling(TempFileName(target), DELETE));
    if (temp.valid() && IsOurOwnFile(temp.get())) {
        DeleteOnClose(temp.get());
    }
}

RemoveUnlessKept::~RemoveUnlessKept() {
    if (!kept_) {
        ::DeleteFileW(name_.c_str());
    }
}

}  // namespace torvane::windows
