#include "file_access.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

std::error_code ErrorFrom(DWORD error) {
    return {static_cast<int>(error), Win32Category()};
}

// Appenders and resets take an exclusive lock on one byte far beyond any real content. Windows
// locks are mandatory, so a lock on the data itself would block every reader of the hosts
// file (the DNS Client service among them) while a line is added.
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;
// Any program that may open the file may also take that lock and keep it: a write waits this
// long for it, then gives up with a message.
constexpr std::chrono::seconds LockWaitLimit{5};
constexpr std::chrono::milliseconds LockRetryPause{20};

// A reset's new content is written to "hosts.torvane-new" beside the file, one name for every
// writer since they take turns under the lock; the old content of a file rewritten in place
// waits in "hosts.torvane-recovery" until the new one is on disk.
constexpr std::wstring_view TempSuffix = L".torvane-new";
constexpr std::wstring_view RecoverySuffix = L".torvane-recovery";

// A path as Windows takes it; an embedded NUL would silently cut it short.
std::wstring WidePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::invalid_argument));
    }
    return {path.begin(), path.end()};
}

std::wstring Sibling(const std::wstring& target, std::wstring_view suffix) {
    return target + std::wstring(suffix);
}

// A file's name as the messages show it: “C:\WINDOWS\system32\drivers\etc\hosts.torvane-new”.
std::u16string Quoted(const std::wstring& name) {
    std::u16string quoted = u"“";
    quoted.append(name.begin(), name.end());
    quoted += u"”";
    return quoted;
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

std::error_code ReadAll(HANDLE file, std::string& out) {
    out.clear();
    if (!MoveTo(file, 0)) {
        return LastError();
    }
    std::vector<char> buffer(65536);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            return LastError();
        }
        if (read == 0) {
            return {};
        }
        out.append(buffer.data(), read);
    }
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the token names the SID as its user or as the default owner of what it creates (for
// an elevated administrator that is the Administrators group, not the user).
bool TokenNames(HANDLE token, TOKEN_INFORMATION_CLASS what, PSID sid) {
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, what, buffer.data(), size, &size)) {
        return false;
    }
    const PSID named = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                         : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    return ::EqualSid(named, sid) != 0;
}

bool OwnedByUs(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool ours = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        ours = TokenNames(token, TokenUser, owner) || TokenNames(token, TokenOwner, owner);
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return ours;
}

// What this program left beside the file is trusted only as a plain file on disk with one
// name, owned by us: not a folder, a link or a second name of some other file.
bool IsOurOwnFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               0 &&
           info.nNumberOfLinks == 1 && OwnedByUs(file);
}

// Opens a file of ours beside the hosts file as it is, not what a link there points to.
HANDLE OpenSibling(const std::wstring& name, DWORD access) {
    return ::CreateFileW(name.c_str(), access | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The file goes when its handle (opened with DELETE access) closes.
bool DeleteOnClose(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Writes the bytes over the file's content from the start, cuts it to their length and puts
// it on disk.
std::error_code OverwriteAndFlush(HANDLE file, std::string_view bytes) {
    if (!MoveTo(file, 0)) {
        return LastError();
    }
    if (const auto error = WriteAll(file, bytes)) {
        return error;
    }
    ReachFaultPoint("overwritten");
    if (!::SetEndOfFile(file) || !::FlushFileBuffers(file)) {
        return LastError();
    }
    return {};
}

// A recovery copy beside the file means that the last in-place rewrite never finished: the
// copy holds the old content, whole and on disk. It is put back before anything else is done.
// Only a missing copy means there is none: one that cannot be read, or that this program did
// not make, stops the write with nothing changed.
void RecoverUnfinishedRewrite(std::u16string_view path, HANDLE file, const std::wstring& target) {
    const std::wstring recovery = Sibling(target, RecoverySuffix);
    HandleGuard copy(OpenSibling(recovery, GENERIC_READ | DELETE));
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

// A reset killed after writing its new content beside the file leaves it under the one
// temporary name, which no live writer can be using while we hold the lock. Only our own file
// goes; anything else there is left alone.
void RemoveLeftoverTempFile(const std::wstring& target) {
    HandleGuard temp(OpenSibling(Sibling(target, TempSuffix), DELETE));
    if (temp.valid() && IsOurOwnFile(temp.get())) {
        DeleteOnClose(temp.get());
    }
}

// Waits for the program's lock, but not for ever: a program that took it and keeps it would
// otherwise stop every add and reset.
void Lock(std::u16string_view path, HANDLE file) {
    const auto deadline = std::chrono::steady_clock::now() + LockWaitLimit;
    for (;;) {
        OVERLAPPED lockRange{};
        lockRange.OffsetHigh = LockOffsetHigh;
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &lockRange)) {
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION) {
            ThrowWriteError(path, FileStep::Lock, ErrorFrom(error));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            static_assert(LockWaitLimit == std::chrono::seconds(5), "the message names it");
            ThrowRefusal(
                path,
                u"另一个程序（也许是本程序的另一个副本）锁定了该文件，等待 5 秒后仍未释放；"
                u"请稍后再试",
                ErrorFrom(error));
        }
        std::this_thread::sleep_for(LockRetryPause);
    }
}

// The hosts file, open for reading and writing under the program's lock, after the leftovers
// of an interrupted write were dealt with.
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
        Lock(path, file.handle.get());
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
            ThrowWriteError(path, FileStep::Open, ErrorFrom(error));
        }
        BY_HANDLE_FILE_INFORMATION namedInfo{};
        if (!::GetFileInformationByHandle(named.get(), &namedInfo)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        if (!SameFile(file.info, namedInfo)) {
            continue;
        }
        RecoverUnfinishedRewrite(path, file.handle.get(), wide);
        RemoveLeftoverTempFile(wide);
        if (!::GetFileInformationByHandle(file.handle.get(), &file.info)) {
            ThrowWriteError(path, FileStep::Open, LastError());
        }
        return file;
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

// The temporary file beside the target, new and empty; not a link that somebody put there.
HANDLE CreateTempFile(const std::wstring& target) {
    return ::CreateFileW(Sibling(target, TempSuffix).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Writes the bytes to the temporary file, puts them on disk and closes it.
void WriteTempFile(std::u16string_view path, HandleGuard& temp, std::string_view bytes) {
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

// Saves the old content beside the file, on disk, under its recovery name. It appears under
// that name only once it is whole, so a recovery never puts back half a file. Returns false
// when the folder takes no new file from us, and throws for any other failure.
bool SaveRecoveryCopy(std::u16string_view path, HANDLE file, const std::wstring& target) {
    std::string old;
    if (const auto error = ReadAll(file, old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    const std::wstring temp = Sibling(target, TempSuffix);
    HandleGuard copy(CreateTempFile(target));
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
        const std::wstring recovery = Sibling(target, RecoverySuffix);
        if (const auto error = ReserveSpace(handle, bytes.size())) {
            if (saved) {
                ::DeleteFileW(recovery.c_str());
            }
            ThrowWriteError(path, FileStep::Write, error);
        }
        if (const auto error = OverwriteAndFlush(handle, bytes)) {
            // Put the old content back now; if even that fails, the copy stays for the next run.
            if (saved) {
                RecoverUnfinishedRewrite(path, handle, target);
            }
            ThrowWriteError(path, FileStep::Write, error);
        }
        ReachFaultPoint("rewritten");
        // A copy that stayed would undo this reset at the next write: then it is not done.
        if (saved && !::DeleteFileW(recovery.c_str())) {
            ThrowWriteError(path, FileStep::Write, LastError());
        }
    }
    if (!::CloseHandle(file.handle.release())) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

// Writes the temporary file and swaps it in with ReplaceFileW, which keeps the old file's
// attributes and access rights. Returns false, having removed the temporary file, when the file
// cannot be replaced that way; throws when writing the new content failed, the old file being
// untouched.
bool ReplaceBySwap(std::u16string_view path, const std::wstring& target, std::string_view bytes) {
    HandleGuard file(CreateTempFile(target));
    if (!file.valid()) {
        return false;
    }
    const std::wstring temp = Sibling(target, TempSuffix);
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

std::string_view AppendableFile::Content() {
    if (!content_ && Size() > 0) {
        std::string content;
        if (const auto error = ReadAllFromStart(AsHandle(handle_), content)) {
            ThrowWriteError(path_, FileStep::Open, error);
        }
        content_ = std::make_unique_for_overwrite<char[]>(content.size());
        std::copy(content.begin(), content.end(), content_.get());
        contentSize_ = content.size();
    }
    return {content_.get(), contentSize_};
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
    const std::wstring target = WidePath(path);
    if (file.disk && file.info.nNumberOfLinks == 1 && ReplaceBySwap(path, target, bytes)) {
        return;
    }
    RewriteInPlace(path, file, target, bytes);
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
    // A file that was not there has no content to keep; the open below creates it empty.
    const bool absent = ::GetFileAttributesW(WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES &&
                        ::GetLastError() == ERROR_FILE_NOT_FOUND;
    LockedFile file = OpenLocked(path);
    if (!file.disk) {
        ReplaceLocked(path, file, bytes);
        return;
    }
    std::string old;
    if (const auto error = ReadAllFromStart(file.handle.get(), old)) {
        ThrowWriteError(path, FileStep::Open, error);
    }
    if (absent && old.empty()) {
        // A copy of an earlier file would be taken for what this reset replaced.
        const std::wstring kept = KeptPath(path);
        if (!::DeleteFileW(kept.c_str())) {
            const std::error_code error = LastError();
            if (Exists(kept)) {
                RefuseOverOlderCopy(path, KeptShown(path), error);
            }
        }
        ReplaceLocked(path, file, bytes);
        return;
    }
    KeptCopy kept(path);
    const std::error_code refused = kept.Save(old);
    if (refused && Exists(KeptPath(path))) {
        RefuseOverOlderCopy(path, KeptShown(path), refused);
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
