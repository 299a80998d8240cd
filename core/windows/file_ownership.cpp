#include "file_ownership.h"

// After windows.h, which it needs.
#include <aclapi.h>

#include "file_io.h"

namespace torvane::windows {

namespace {

// Whether the token names the SID as its user or as the default owner of what it creates.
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

}  // namespace

HANDLE OpenSibling(const std::wstring& name, DWORD access) {
    return ::CreateFileW(name.c_str(), access | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::error_code OwnerOf(HANDLE file, std::vector<unsigned char>& owner) {
    owner.clear();
    PSID sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                              &sid, nullptr, nullptr, nullptr, &descriptor)) {
        return ErrorFrom(error);
    }
    const bool valid = sid != nullptr && ::IsValidSid(sid);
    if (valid) {
        const auto* first = static_cast<const unsigned char*>(sid);
        owner.assign(first, first + ::GetLengthSid(sid));
    }
    ::LocalFree(descriptor);
    return valid ? std::error_code() : ErrorFrom(ERROR_INVALID_SID);
}

bool IsUs(PSID sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    const bool us = TokenNames(token, TokenUser, sid) || TokenNames(token, TokenOwner, sid);
    ::CloseHandle(token);
    return us;
}

bool IsOurOwnFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.nNumberOfLinks != 1) {
        return false;
    }
    std::vector<unsigned char> owner;
    return !OwnerOf(file, owner) && IsUs(owner.data());
}

}  // namespace torvane::windows
