#pragma once

// Whole reads, whole writes and flushes on a handle; they return the error of the first call
// that failed instead of throwing, so that callers can report it as their own step.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace torvane::windows {

std::error_code LastError();
std::error_code ErrorOf(std::errc code);
std::error_code ErrorFrom(DWORD error);

// Writes everything at the handle's position.
std::error_code WriteAll(HANDLE file, std::string_view bytes);

// Moves the handle's position to the offset, counted from `from`.
bool MoveTo(HANDLE file, std::uint64_t offset, DWORD from = FILE_BEGIN);

// Reads the whole file from its start.
std::error_code ReadAll(HANDLE file, std::string& out);

// Writes the bytes over the file's content from the start, cuts it to their length and puts
// it on disk.
std::error_code OverwriteAndFlush(HANDLE file, std::string_view bytes);

// The file goes when its handle (opened with DELETE access) closes.
bool DeleteOnClose(HANDLE file);

}  // namespace torvane::windows
