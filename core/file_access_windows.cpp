#include "file_access.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "code_page.h"

namespace torvane {

namespace {

// Win32 error values with the system's own text, which compare equal to the portable errc
// values (access denied to std::errc::permission_denied, a full disk to no_space_on_device),
// so that callers need not know the platform's numbers.
class Win32ErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "win32"; }

    std::string message(int value) const override {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(value), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length == 0 || text == nullptr) {
            return "Windows error " + std::to_string(value);
        }
        const std::u16string wide(text, text + length);
        ::LocalFree(text);
        return ToUtf8(wide);
    }

    std::error_condition default_error_condition(int value) const noexcept override {
        switch (value) {
            case ERROR_ACCESS_DENIED:
            case ERROR_PRIVILEGE_NOT_HELD:
                return std::errc::permission_denied;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_DRIVE:
                return std::errc::no_such_file_or_directory;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return std::errc::no_space_on_device;
            case ERROR_WRITE_PROTECT:
                return std::errc::read_only_file_system;
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
                return std::errc::device_or_resource_busy;
            case ERROR_INVALID_NAME:
            case ERROR_BAD_PATHNAME:
            case ERROR_INVALID_PARAMETER:
                return std::errc::invalid_argument;
            case ERROR_DIRECTORY:
                return std::errc::is_a_directory;
            default:
                return {value, *this};
        }
    }
};

const Win32ErrorCategory& Win32Category() {
    static const Win32ErrorCategory category;
    return category;
}

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), Win32Category()};
}

std::error_code ErrorOf(std::errc code) {
    return std::make_error_code(code);
}

// Appenders and resets take an exclusive lock on one byte far beyond any real content. Windows
// locks are mandatory, so a lock on the data itself would block every reader of the hosts
// file (the DNS Client service among them) while a line is added.
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;

// A path as Windows takes it; an embedded NUL would silently cut it short.
std::wstring WidePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::invalid_argument));
    }
    return {path.begin(), path.end()};
}

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

class HandleGuard {
  public:
    explicit HandleGuard(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~HandleGuard() { reset(); }
    HandleGuard(HandleGuard&& other) noexcept : handle_(other.release()) {}
    HandleGuard& operator=(HandleGuard&& other) noexcept {
        reset(other.release());
        return *this;
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

  private:
    HANDLE handle_;
};

std::error_code WriteAll(HANDLE file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            return LastError();
        }
        if (written == 0) {
            return ErrorOf(std::errc::no_space_on_device);
        }
        done += written;
    }
    return {};
}

bool MoveTo(HANDLE file, std::uint64_t offset, DWORD from = FILE_BEGIN) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(file, distance, nullptr, from) != 0;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The hosts file, open for reading and writing under the program's lock.
struct LockedFile {
    HandleGuard handle;
    BY_HANDLE_FILE_INFORMATION info{};
    bool disk = true;  // else a device such as NUL
};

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
            ThrowRefusal(path, u"它不是普通文件", ErrorOf(std::errc::invalid_argument));
        }
        file.disk = type == FILE_TYPE_DISK;
        if (!file.disk) {
            return file;
        }
        OVERLAPPED lockRange{};
        lockRange.OffsetHigh = LockOffsetHigh;
        if (!::LockFileEx(file.handle.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockRange)) {
            ThrowWriteError(path, FileStep::Lock, LastError());
        }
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
        HandleGuard named(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!named.valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) {
                continue;
            }
            ThrowWriteError(path, FileStep::Open, {static_cast<int>(error), Win32Category()});
        }
        BY_HANDLE_FILE_INFORMATION namedInfo{};
        if (!::GetFileInformationByHandle(named.get(), &namedInfo)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        if (SameFile(file.info, namedInfo)) {
            return file;
        }
    }
}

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

void RewriteInPlace(std::u16string_view path, LockedFile& file, std::string_view bytes) {
    const HANDLE handle = file.handle.get();
    if (file.disk) {
        if (const auto error = ReserveSpace(handle, bytes.size())) {
            ThrowWriteError(path, FileStep::Write, error);
        }
        if (!MoveTo(handle, 0)) {
            ThrowWriteError(path, FileStep::Write, LastError());
        }
    }
    if (const auto error = WriteAll(handle, bytes)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (file.disk && (!::SetEndOfFile(handle) || !::FlushFileBuffers(handle))) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    if (!::CloseHandle(file.handle.release())) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

// Removes a file on scope exit unless told to keep it.
class RemoveUnlessKept {
  public:
    explicit RemoveUnlessKept(std::wstring name) : name_(std::move(name)) {}
    ~RemoveUnlessKept() {
        if (!kept_) {
            ::DeleteFileW(name_.c_str());
        }
    }
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void keep() { kept_ = true; }

  private:
    std::wstring name_;
    bool kept_ = false;
};

// Writes a temporary file in the same folder and swaps it in with ReplaceFileW, which keeps
// the old file's attributes and access rights. Returns false when that is not possible.
bool ReplaceBySwap(std::u16string_view path, std::string_view bytes) {
    const std::wstring target = WidePath(path);
    const auto slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
    wchar_t temp[MAX_PATH + 1];
    if (::GetTempFileNameW(folder.c_str(), L"tvn", 0, temp) == 0) {
        return false;
    }
    RemoveUnlessKept cleanup(temp);
    HandleGuard file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false;
    }
    if (const auto error = WriteAll(file.get(), bytes)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (!::FlushFileBuffers(file.get())) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    if (!::CloseHandle(file.release())) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
    if (!::ReplaceFileW(target.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr)) {
        return false;
    }
    cleanup.keep();
    return true;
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
    if (reason.category() == Win32Category()) {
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
    LockedFile file = OpenLocked(path_);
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
    if (!MoveTo(AsHandle(handle_), Size() - 1) ||
        !::ReadFile(AsHandle(handle_), &byte, 1, &read, nullptr) || read != 1) {
        ThrowWriteError(path_, FileStep::Open, LastError());
    }
    return byte;
}

void AppendableFile::Append(std::string_view bytes) {
    const HANDLE file = AsHandle(handle_);
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    const std::uint64_t oldSize = Size();
    if (disk && !MoveTo(file, 0, FILE_END)) {
        ThrowWriteError(path_, FileStep::Write, LastError());
    }
    std::error_code error = WriteAll(file, bytes);
    // The line is on disk before the user hears that it was added.
    if (!error && disk && !::FlushFileBuffers(file)) {
        error = LastError();
    }
    if (error) {
        // Leave no partial line behind.
        if (disk && MoveTo(file, oldSize)) {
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
    HandleGuard file(::CreateFileW(wide.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        ThrowReadError(path, LastError());
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        ThrowReadError(path, ErrorOf(std::errc::invalid_argument));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) {
            ThrowReadError(path, LastError());
        }
        if (read == 0) {
            return content;
        }
        content.append(buffer, read);
    }
}

namespace {

// Under the lock, so a reset waits for appenders and they for it. A file with several names is
// rewritten in place, where ReplaceFileW would give only this name the new content.
void ReplaceLocked(std::u16string_view path, LockedFile& file, std::string_view bytes) {
    if (file.disk && file.info.nNumberOfLinks == 1 && ReplaceBySwap(path, bytes)) {
        return;
    }
    RewriteInPlace(path, file, bytes);
}

std::error_code ReadAllFromStart(HANDLE file, std::string& out) {
    out.clear();
    if (!MoveTo(file, 0)) {
        return LastError();
    }
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            return LastError();
        }
        if (read == 0) {
            return {};
        }
        out.append(buffer, read);
    }
}

std::wstring KeptPath(std::u16string_view path) {
    return WidePath(path) + std::wstring(KeptCopySuffix.begin(), KeptCopySuffix.end());
}

std::u16string KeptShown(std::u16string_view path) {
    std::u16string shown = u"“";
    shown += path;
    shown += FromUtf8(KeptCopySuffix);
    shown += u"”";
    return shown;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The copy of one reset, as on POSIX (posix/kept_copy.h): in place and on disk before the
// reset begins, the older copy under a second name until Commit(), the folder as it was after
// a reset that failed.
class KeptCopy {
  public:
    explicit KeptCopy(std::u16string_view path)
        : path_(path), kept_(KeptPath(path)), older_(kept_ + L"-older") {}
    ~KeptCopy() {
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
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // Returns the error when the folder takes no new file from us; throws for any other.
    std::error_code Save(std::string_view content) {
        const auto slash = kept_.find_last_of(L"\\/");
        const std::wstring folder = slash == std::wstring::npos ? L"." : kept_.substr(0, slash);
        ::DeleteFileW(older_.c_str());  // what a killed writer left
        wchar_t temp[MAX_PATH + 1];
        if (::GetTempFileNameW(folder.c_str(), L"tvn", 0, temp) == 0) {
            const std::error_code error = LastError();
            if (error == std::errc::permission_denied ||
                error == std::errc::read_only_file_system) {
                return error;
            }
            ThrowWriteError(path_, FileStep::Write, error);
        }
        RemoveUnlessKept cleanup(temp);
        HandleGuard file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            ThrowWriteError(path_, FileStep::Write, LastError());
        }
        if (const auto error = WriteAll(file.get(), content)) {
            ThrowWriteError(path_, FileStep::Write, error);
        }
        if (!::FlushFileBuffers(file.get())) {
            ThrowWriteError(path_, FileStep::Write, LastError());
        }
        if (!::CloseHandle(file.release())) {
            ThrowWriteError(path_, FileStep::Close, LastError());
        }
        hasOlder_ = ::CreateHardLinkW(older_.c_str(), kept_.c_str(), nullptr) != 0;
        if (!::MoveFileExW(temp, kept_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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

    void Commit() {
        committed_ = true;
        if (hasOlder_) {
            ::DeleteFileW(older_.c_str());
        }
    }

  private:
    std::u16string_view path_;
    std::wstring kept_;
    std::wstring older_;
    bool saved_ = false;
    bool hasOlder_ = false;
    bool committed_ = false;
};

// The kept copy's content, nothing when there is none. A link (a reparse point), a folder, a
// device or a file with a second name is not read.
std::optional<std::string> ReadKeptCopy(std::u16string_view path) {
    const std::wstring kept = KeptPath(path);
    const auto refuse = [path] {
        std::u16string why = KeptShown(path);
        why += u"不是本程序保存的副本，为安全起见不使用它";
        ThrowRefusal(path, why, ErrorOf(std::errc::permission_denied));
    };
    const DWORD attributes = ::GetFileAttributesW(kept.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        ThrowWriteError(path, FileStep::Open, {static_cast<int>(error), Win32Category()});
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        refuse();
    }
    HandleGuard file(::CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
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
        refuse();
    }
    std::string content;
    if (const auto error = ReadAllFromStart(file.get(), content)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    return content;
}

}  // namespace

std::u16string KeptCopyPath(std::u16string_view path) {
    return std::u16string(path) + FromUtf8(KeptCopySuffix);
}

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    LockedFile file = OpenLocked(path);
    ReplaceLocked(path, file, bytes);
}

void EditFileContent(std::u16string_view path, const ContentEdit& edit) {
    LockedFile file = OpenLocked(path);
    std::string old;
    if (file.disk) {
        if (const auto error = ReadAllFromStart(file.handle.get(), old)) {
            ThrowWriteError(path, FileStep::Open, error);
        }
    }
    if (const std::optional<std::string> bytes = edit(old)) {
        ReplaceLocked(path, file, *bytes);
    }
}

void ReplaceFileContentKeepingOld(std::u16string_view path, std::string_view bytes) {
    LockedFile file = OpenLocked(path);
    if (!file.disk) {
        ReplaceLocked(path, file, bytes);
        return;
    }
    std::string old;
    if (const auto error = ReadAllFromStart(file.handle.get(), old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    KeptCopy kept(path);
    const std::error_code refused = kept.Save(old);
    if (refused && Exists(KeptPath(path))) {
        std::u16string why = u"无法在它旁边保存初始化之前的内容（";
        why += SystemErrorText(refused);
        why += u"），而那里还有更早保存的";
        why += KeptShown(path);
        why += u"，恢复时会被误用，因此本次没有任何改动";
        ThrowRefusal(path, why, refused);
    }
    ReachFaultPoint("kept-before-reset");
    ReplaceLocked(path, file, bytes);
    kept.Commit();
}

bool RestoreKeptContent(std::u16string_view path) {
    LockedFile file = OpenLocked(path);
    const std::optional<std::string> kept = ReadKeptCopy(path);
    if (!kept) {
        return false;
    }
    ReplaceLocked(path, file, *kept);
    return true;
}

}  // namespace torvane
