#include "content_replacement.h"

#include <string>

#include "file_access.h"
#include "file_io.h"
#include "file_names.h"
#include "recovery_copy.h"
#include "temporary_file.h"
#include "unique_handle.h"

namespace torvane::windows {

namespace {

// Learns before the first byte is overwritten whether the new content fits, so that a full
// disk is reported while the file is still whole.
std::error_code ReserveSpace(HANDLE file, std::size_t size) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) {
        const std::error_code error = LastError();
        // Devices and some file systems cannot reserve; the write then tells.
        return error == std::errc::no_space_on_device ? error : std::error_code();
    }
    return {};
}

// For a file that cannot be replaced by a swap. The old content stays in a recovery copy until
// the new content is on disk; a failure part-way puts it back at once, and a crash leaves the
// copy for the next add or reset to put back. A device such as NUL is simply written.
void RewriteInPlace(std::u16string_view path, LockedFile& file, const std::wstring& target,
                    std::string_view bytes) {
    const HANDLE handle = file.handle.get();
    if (!file.disk) {
        if (const auto error = WriteAll(handle, bytes)) {
            ThrowWriteError(path, FileStep::Write, error);
        }
    } else {
        const bool saved = SaveRecoveryCopy(path, handle, target);
        if (const auto error = ReserveSpace(handle, bytes.size())) {
            if (saved) {
                DropRecoveryCopy(target);
            }
            ThrowWriteError(path, FileStep::Write, error);
        }
        if (const auto error = OverwriteAndFlush(handle, bytes)) {
            // Put the old content back now; if even that fails, the copy stays for the next run.
            if (saved) {
                PutBackRecoveryCopy(path, handle, target);
            }
            ThrowWriteError(path, FileStep::Write, error);
        }
        ReachFaultPoint("rewritten");
        // A copy that stayed would undo this reset at the next write: then it is not done.
        if (saved) {
            if (const auto error = DropRecoveryCopy(target)) {
                ThrowWriteError(path, FileStep::Write, error);
            }
        }
    }
    if (!::CloseHandle(file.handle.release())) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

// Writes the temporary file and swaps it in. Returns false, having removed the temporary file,
// when the file cannot be replaced that way; throws when writing the new content failed, the
// old file being untouched.
bool ReplaceBySwap(std::u16string_view path, const std::wstring& target, std::string_view bytes) {
    UniqueHandle file(CreateTempFile(target));
    if (!file.valid()) {
        return false;
    }
    const std::wstring temp = TempFileName(target);
    RemoveUnlessKept cleanup(temp);
    WriteTempFile(path, file, bytes);
    ReachFaultPoint("temp-file-written");
    if (!::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                        nullptr, nullptr)) {
        return false;
    }
    cleanup.keep();
    return true;
}

}  // namespace

void ReplaceContent(std::u16string_view path, LockedFile& file, std::string_view bytes) {
    // A file with several names is rewritten in place, where ReplaceFileW would give only this
    // name the new content.
    const std::wstring target = WidePath(path);
    if (file.disk && file.info.nNumberOfLinks == 1 && ReplaceBySwap(path, target, bytes)) {
        return;
    }
    RewriteInPlace(path, file, target, bytes);
}

}  // namespace torvane::windows
