#include "file_io.h"

#include <algorithm>
#include <vector>

#include "error_category.h"
#include "file_access.h"

namespace torvane::windows {

std::error_code LastError() {
    return ErrorFrom(::GetLastError());
}

std::error_code ErrorOf(std::errc code) {
    return std::make_error_code(code);
}

std::error_code ErrorFrom(DWORD error) {
    return {static_cast<int>(error), Win32Category()};
}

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

bool MoveTo(HANDLE file, std::uint64_t offset, DWORD from) {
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

bool DeleteOnClose(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

}  // namespace torvane::windows
