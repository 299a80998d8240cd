#include "recovery_copy.h"

#include "file_access.h"
#include "file_io.h"
#include "file_names.h"
#include "file_ownership.h"
#include "temporary_file.h"
#include "unique_handle.h"

namespace torvane::windows {

namespace {

constexpr std::wstring_view RecoverySuffix = L".torvane-recovery";

}  // namespace

bool SaveRecoveryCopy(std::u16string_view path, HANDLE file, const std::wstring& target) {
    std::string old;
    if (const auto error = ReadAll(file, old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    const std::wstring temp = TempFileName(target);
    UniqueHandle copy(CreateTempFile(target));
    if (!copy.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            return false;
        }
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            ThrowRefusal(path,
                         Quoted(temp) +
                             u"已存在，但不是本程序留下的文件，为安全起见不覆盖它；"
                             u"请检查后删除它",
                         ErrorFrom(error));
        }
        ThrowWriteError(path, FileStep::Write, ErrorFrom(error));
    }
    RemoveUnlessKept cleanup(temp);
    WriteTempFile(path, copy, old);
    const std::wstring recovery = Sibling(target, RecoverySuffix);
    if (!::MoveFileExW(temp.c_str(), recovery.c_str(), MOVEFILE_WRITE_THROUGH)) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    cleanup.keep();
    ReachFaultPoint("recovery-copy-saved");
    return true;
}

void PutBackRecoveryCopy(std::u16string_view path, HANDLE file, const std::wstring& target) {
    const std::wstring recovery = Sibling(target, RecoverySuffix);
    UniqueHandle copy(OpenSibling(recovery, GENERIC_READ | DELETE));
    std::error_code error;
    if (!copy.valid()) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return;
        }
        error = LastError();
    }
    if (!error && !IsOurOwnFile(copy.get())) {
        ThrowRefusal(path,
                     Quoted(recovery) +
                         u"不是本程序留下的恢复副本（不是只有一个名字、属于本程序用户的普通文件），"
                         u"为安全起见不使用它；请检查后删除它",
                     ErrorOf(std::errc::invalid_argument));
    }
    std::string old;
    if (error || (error = ReadAll(copy.get(), old))) {
        ThrowRefusal(path,
                     u"无法读取上次中断的改写留下的恢复副本" + Quoted(recovery) + u"（" +
                         SystemErrorText(error) + u"）",
                     error);
    }
    if (const auto failed = OverwriteAndFlush(file, old)) {
        ThrowWriteError(path, FileStep::Write, failed);
    }
    // A copy that stayed would put this old content back once more at the next write.
    if (!DeleteOnClose(copy.get())) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
}

std::error_code DropRecoveryCopy(const std::wstring& target) {
    if (!::DeleteFileW(Sibling(target, RecoverySuffix).c_str())) {
        return LastError();
    }
    return {};
}

}  // namespace torvane::windows
