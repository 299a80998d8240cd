#include "error_category.h"

#include <windows.h>

#include <string>

#include "code_page.h"

namespace torvane::windows {

namespace {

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

}  // namespace

const std::error_category& Win32Category() {
    static const Win32ErrorCategory category;
    return category;
}

}  // namespace torvane::windows
