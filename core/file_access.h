#pragma once

// File operations that differ between operating systems. Every failure throws WriteError.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace torvane {

enum class FileStep { Open, Lock, Write, Close };

// Builds the user-facing message for a failed step and throws it as WriteError.
[[noreturn]] void ThrowWriteError(std::u16string_view path, FileStep step, std::error_code reason);

// The operating system's own text for an error code.
std::u16string SystemErrorText(std::error_code reason);

// A file opened for appending under an exclusive advisory lock, created if missing. The lock
// is held until Close() or destruction, so other copies of the program wait their turn.
class AppendableFile {
  public:
    explicit AppendableFile(std::u16string_view path);
    ~AppendableFile();
    AppendableFile(const AppendableFile&) = delete;
    AppendableFile& operator=(const AppendableFile&) = delete;

    std::uint64_t Size();
    char LastByte();  // only when Size() > 0
    // Writes all bytes at the end; on failure the file is cut back to its old length.
    void Append(std::string_view bytes);
    void Close();

  private:
    std::u16string path_;
    std::intptr_t handle_;
};

// Replaces the whole content of the file with the bytes. Where it can, the new content is
// written beside the file and moved over it in one step, so a failure leaves the old file
// whole; where the file cannot be replaced (a mount point, several hard links, a foreign
// owner), it is rewritten in place.
void ReplaceFileContent(std::u16string_view path, std::string_view bytes);

}  // namespace torvane
