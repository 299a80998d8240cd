#include "file_access.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "code_page.h"

namespace torvane {

namespace {

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

std::wstring WidePath(std::u16string_view path) {
    return {path.begin(), path.end()};
}

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

class HandleGuard {
  public:
    explicit HandleGuard(HANDLE handle) : handle_(handle) {}
    ~HandleGuard() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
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
            return std::make_error_code(std::errc::no_space_on_device);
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

void RewriteInPlace(std::u16string_view path, std::string_view bytes) {
    HandleGuard file(::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        ThrowWriteError(path, FileStep::Open, LastError());
    }
    if (const auto error = WriteAll(file.get(), bytes)) {
        ThrowWriteError(path, FileStep::Write, error);
    }
    if (!::SetEndOfFile(file.get())) {
        ThrowWriteError(path, FileStep::Write, LastError());
    }
    if (!::CloseHandle(file.release())) {
        ThrowWriteError(path, FileStep::Close, LastError());
    }
}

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
    bool keep = false;
    struct RemoveUnlessKept {
        const wchar_t* name;
        const bool& keep;
        ~RemoveUnlessKept() {
            if (!keep) {
                ::DeleteFileW(name);
            }
        }
    } cleanup{temp, keep};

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
    keep = true;
    return true;
}

}  // namespace

std::u16string SystemErrorText(std::error_code reason) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(reason.value()), 0, reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    if (length == 0 || text == nullptr) {
        return FromUtf8(reason.message());
    }
    std::u16string result(text, text + length);
    ::LocalFree(text);
    while (!result.empty() && (result.back() == u'\n' || result.back() == u'\r' ||
                               result.back() == u' ' || result.back() == u'。')) {
        result.pop_back();
    }
    return result;
}

bool RunsWithAdminRights() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = ::GetTokenInformation(token, TokenElevation, &elevation,
                                                sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    return elevated;
}

AppendableFile::AppendableFile(std::u16string_view path)
    : path_(path), handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    HandleGuard file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        ThrowWriteError(path_, FileStep::Open, LastError());
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        ThrowWriteError(path_, FileStep::Lock, LastError());
    }
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

AppendableFile::~AppendableFile() {
    if (AsHandle(handle_) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(AsHandle(handle_));
    }
}

std::uint64_t AppendableFile::Size() {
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
    const std::uint64_t oldSize = Size();
    if (!MoveTo(file, 0, FILE_END)) {
        ThrowWriteError(path_, FileStep::Write, LastError());
    }
    if (const auto error = WriteAll(file, bytes)) {
        // Leave no partial line behind.
        if (MoveTo(file, oldSize)) {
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

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    const bool plainFile =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!plainFile || !ReplaceBySwap(path, bytes)) {
        RewriteInPlace(path, bytes);
    }
}

}  // namespace torvane
