#include "history_folder.h"

#include <windows.h>

#include <utility>

#include "code_page.h"
#include "file_access.h"
#include "windows/file_io.h"
#include "windows/file_names.h"
#include "windows/file_ownership.h"
#include "windows/temporary_file.h"
#include "windows/unique_handle.h"

// Others than the owner may write to a folder on Windows through any entry of its access list,
// inherited ones among them, and a folder made in a user's own folder inherits such entries as
// that folder gives them; the system's etc folder gives ordinary users none. So a history is not
// judged by its access list here, and HistoryFault::OpenToOthers never comes on Windows.

namespace torvane {

using windows::ErrorFrom;
using windows::LastError;
using windows::UniqueHandle;
using windows::WidePath;

struct HistoryFolder::Handle {
    // Open without sharing delete, so that the folder that was judged is the one that the
    // names lead to for as long as it is used.
    UniqueHandle folder;
    std::wstring path;
    std::vector<unsigned char> owner;
    HistoryTrust trust = HistoryTrust::Own;
};

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool NoFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whom the trust takes for the owner of a history: whoever we are (the user, or the
// Administrators group that an elevated administrator's files belong to), and for a look
// without rights also the Administrators group.
bool Trusted(PSID owner, HistoryTrust trust) {
    return windows::IsUs(owner) || (trust == HistoryTrust::OwnOrAdministrators &&
                                    ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
}

[[noreturn]] void Fail(std::u16string_view path, std::error_code reason) {
    ThrowWriteError(path, FileStep::Write, reason);
}

// The system's text without the line break and full stop that FormatMessageW ends it with.
HistoryDamage Unreadable(std::error_code reason) {
    return {HistoryFault::Unreadable, ToUtf8(SystemErrorText(reason))};
}

HANDLE OpenFolder(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::wstring Wide(std::string_view name) {
    const std::u16string text = FromUtf8(name);
    return {text.begin(), text.end()};
}

}  // namespace

std::u16string HistoryFolderPath(std::u16string_view hostsPath) {
    return std::u16string(hostsPath) + FromUtf8(HistorySuffix);
}

HistoryFolder::HistoryFolder(std::u16string path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle)) {}
HistoryFolder::~HistoryFolder() = default;
HistoryFolder::HistoryFolder(HistoryFolder&&) noexcept = default;
HistoryFolder& HistoryFolder::operator=(HistoryFolder&&) noexcept = default;

HistoryFolder::Opened HistoryFolder::Open(std::u16string_view hostsPath, HistoryTrust trust) {
    const std::u16string shown = HistoryFolderPath(hostsPath);
    const std::wstring path = WidePath(shown);
    UniqueHandle folder(OpenFolder(path));
    if (!folder.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {};
        }
        // A file that we may not read is still no folder.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && NoFolder(attributes)) {
            return {std::nullopt, HistoryDamage{HistoryFault::NotAFolder, {}}};
        }
        return {std::nullopt, Unreadable(ErrorFrom(error))};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.get(), &info)) {
        return {std::nullopt, Unreadable(LastError())};
    }
    if (NoFolder(info.dwFileAttributes)) {
        return {std::nullopt, HistoryDamage{HistoryFault::NotAFolder, {}}};
    }
    auto handle = std::make_unique<Handle>();
    if (const std::error_code error = windows::OwnerOf(folder.get(), handle->owner)) {
        return {std::nullopt, Unreadable(error)};
    }
    if (!Trusted(handle->owner.data(), trust)) {
        return {std::nullopt, HistoryDamage{HistoryFault::ForeignOwner, {}}};
    }
    handle->folder = std::move(folder);
    handle->path = path;
    handle->trust = trust;
    return {HistoryFolder(shown, std::move(handle)), std::nullopt};
}

HistoryFolder HistoryFolder::Create(std::u16string_view hostsPath) {
    const std::u16string shown = HistoryFolderPath(hostsPath);
    const std::wstring path = WidePath(shown);
    // No security of its own: the folder inherits what the hosts file's folder gives, which
    // for the system's etc folder lets ordinary users read and not write.
    if (!::CreateDirectoryW(path.c_str(), nullptr)) {
        Fail(shown, LastError());
    }
    auto handle = std::make_unique<Handle>();
    handle->folder.reset(OpenFolder(path));
    if (!handle->folder.valid()) {
        Fail(shown, LastError());
    }
    if (const std::error_code error = windows::OwnerOf(handle->folder.get(), handle->owner)) {
        Fail(shown, error);
    }
    handle->path = path;
    return HistoryFolder(shown, std::move(handle));
}

std::u16string HistoryFolder::SetAside(std::u16string_view hostsPath, std::string_view when) {
    const std::u16string folder = HistoryFolderPath(hostsPath);
    const std::u16string stem = folder + u".set-aside-" + FromUtf8(when);
    std::u16string aside = stem;
    for (int n = 2; ::GetFileAttributesW(WidePath(aside).c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
        aside = stem + u"-" + FromUtf8(std::to_string(n));
    }
    // A link or a junction is moved itself, not what it leads to.
    if (!::MoveFileExW(WidePath(folder).c_str(), WidePath(aside).c_str(), MOVEFILE_WRITE_THROUGH)) {
        Fail(folder, LastError());
    }
    return aside;
}

HistoryFolder::Content HistoryFolder::Read(std::string_view name) const {
    const std::string file(name);
    const std::wstring path = handle_->path + L"\\" + Wide(name);
    // Shared every way, so that a look never stops a writer's append or rename.
    UniqueHandle fd(
        ::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, ShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!fd.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        return {std::nullopt, Unreadable(ErrorFrom(error))};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(fd.get(), &info)) {
        return {std::nullopt, Unreadable(LastError())};
    }
    if (::GetFileType(fd.get()) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.nNumberOfLinks != 1) {
        return {std::nullopt, HistoryDamage{HistoryFault::OddFile, file}};
    }
    // Under UAC one person writes as the user and, elevated, as the Administrators group: a
    // file may belong to either as long as the folder's owner is trusted.
    std::vector<unsigned char> owner;
    if (const std::error_code error = windows::OwnerOf(fd.get(), owner)) {
        return {std::nullopt, Unreadable(error)};
    }
    if (owner != handle_->owner && !Trusted(owner.data(), handle_->trust)) {
        return {std::nullopt, HistoryDamage{HistoryFault::ForeignOwner, file}};
    }
    std::string bytes;
    if (const std::error_code error = windows::ReadAll(fd.get(), bytes)) {
        return {std::nullopt, Unreadable(error)};
    }
    return {std::move(bytes), std::nullopt};
}

// NTFS journals the names in a folder, so a new file needs no flush of its folder as on POSIX.
void HistoryFolder::Append(std::string_view name, std::string_view bytes) {
    const std::wstring path = handle_->path + L"\\" + Wide(name);
    UniqueHandle fd(::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!fd.valid()) {
        Fail(path_, LastError());
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(fd.get(), &size) || !windows::MoveTo(fd.get(), 0, FILE_END)) {
        Fail(path_, LastError());
    }
    std::error_code error = windows::WriteAll(fd.get(), bytes);
    if (!error && !::FlushFileBuffers(fd.get())) {
        error = LastError();
    }
    if (error) {
        // Leave no partial frame behind.
        if (windows::MoveTo(fd.get(), static_cast<std::uint64_t>(size.QuadPart))) {
            ::SetEndOfFile(fd.get());
        }
        Fail(path_, error);
    }
    if (!::CloseHandle(fd.release())) {
        Fail(path_, LastError());
    }
}

void HistoryFolder::Truncate(std::string_view name, std::uint64_t size) {
    const std::wstring path = handle_->path + L"\\" + Wide(name);
    UniqueHandle fd(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!fd.valid() || !windows::MoveTo(fd.get(), size) || !::SetEndOfFile(fd.get()) ||
        !::FlushFileBuffers(fd.get())) {
        Fail(path_, LastError());
    }
}

void HistoryFolder::Replace(std::string_view name, std::string_view bytes) {
    const std::wstring target = handle_->path + L"\\" + Wide(name);
    // A hidden name, as on POSIX: "<folder>\.log.torvane-new".
    const std::wstring hidden = handle_->path + L"\\." + Wide(name);
    const std::wstring temporary = windows::TempFileName(hidden);
    ::DeleteFileW(temporary.c_str());  // what a killed writer left
    UniqueHandle file(windows::CreateTempFile(hidden));
    if (!file.valid()) {
        Fail(path_, LastError());
    }
    windows::RemoveUnlessKept cleanup(temporary);
    windows::WriteTempFile(path_, file, bytes);
    if (!::MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(path_, LastError());
    }
    cleanup.keep();
}

void HistoryFolder::Remove(std::string_view name) {
    const std::wstring path = handle_->path + L"\\" + Wide(name);
    if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        Fail(path_, LastError());
    }
}

std::vector<std::string> HistoryFolder::Names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = handle_->path + L"\\*";
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(ToUtf8(std::u16string(name.begin(), name.end())));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

}  // namespace torvane
