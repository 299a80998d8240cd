#include "locked_file.h"

#include <string>

#include "file_access.h"
#include "file_io.h"
#include "file_names.h"
#include "hosts_lock.h"
#include "message_language.h"
#include "recovery_copy.h"
#include "temporary_file.h"

namespace torvane::windows {

namespace {

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

LockedFile OpenLocked(std::u16string_view path) {
    const std::wstring wide = WidePath(path);
    for (;;) {
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::is_a_directory));
        }
        // Sharing delete lets a reset swap the file in while others have it open.
        LockedFile file;
        file.handle.reset(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.handle.valid()) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        const DWORD type = ::GetFileType(file.handle.get());
        if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
            ThrowRefusal(path, Tr("it is not a regular file"),
                         ErrorOf(std::errc::invalid_argument));
        }
        file.disk = type == FILE_TYPE_DISK;
        if (!file.disk) {
            return file;
        }
        LockForWriting(path, file.handle.get());
        if (!::GetFileInformationByHandle(file.handle.get(), &file.info)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        // A file removed while we waited goes only when its last handle closes: ours is let go,
        // and the path is opened (and so created) again.
        FILE_STANDARD_INFO standard{};
        if (!::GetFileInformationByHandleEx(file.handle.get(), FileStandardInfo, &standard,
                                            sizeof standard)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        if (standard.DeletePending) {
            continue;
        }
        // A reset may have swapped a new file in while we waited: the lock only counts on the
        // file that the path names now.
        UniqueHandle named(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!named.valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) {
                continue;
            }
            ThrowWriteError(path, FileStep::Open, ErrorFrom(error));
        }
        BY_HANDLE_FILE_INFORMATION namedInfo{};
        if (!::GetFileInformationByHandle(named.get(), &namedInfo)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        if (!SameFile(file.info, namedInfo)) {
            continue;
        }
        PutBackRecoveryCopy(path, file.handle.get(), wide);
        RemoveLeftoverTempFile(wide);
        if (!::GetFileInformationByHandle(file.handle.get(), &file.info)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        return file;
    }
}

}  // namespace torvane::windows
