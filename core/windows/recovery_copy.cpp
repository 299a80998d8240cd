#include "recovery_copy.h"

#include "file_access.h"
#include "file_io.h"
#include "file_names.h"
#include "file_ownership.h"
#include "message_language.h"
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
                         Filled(Tr("%1$s exists but was not left by this program, so it is "
                                   "not overwritten, to be safe; check it and delete it"),
                                {Quoted(temp)}),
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
                     Filled(Tr("%1$s is not a recovery copy that this program left (a "
                               "regular file with one name, of this program's user), so it is "
                               "not used, to be safe; check it and delete it"),
                            {Quoted(recovery)}),
                     ErrorOf(std::errc::invalid_argument));
    }
    std::string old;
    if (error || (error = ReadAll(copy.get(), old))) {
        ThrowRefusal(path,
                     Filled(Tr("the recovery copy %1$s that an interrupted rewrite left "
                               "cannot be read (%2$s)"),
                            {Quoted(recovery), SystemErrorText(error)}),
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
