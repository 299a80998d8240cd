#include "file_ownership.h"

// After windows.h, which it needs.
#include <aclapi.h>

#include <vector>

namespace torvane::windows {

namespace {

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

}  // namespace

HANDLE OpenSibling(const std::wstring& name, DWORD access) {
    return ::CreateFileW(name.c_str(), access | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsOurOwnFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               0 &&
           info.nNumberOfLinks == 1 && OwnedByUs(file);
}

}  // namespace torvane::windows
