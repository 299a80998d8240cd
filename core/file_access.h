#pragma once

// File operations that differ between operating systems. Every failure throws WriteError.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace torvane {

enum class FileStep { Open, Lock, Write, Close };

// Builds the user-facing message for a failed step and throws it as WriteError. A refusal
// for lack of rights carries advice that fits: run with rights, or, when the program has them
// already, that the file is protected.
[[noreturn]] void ThrowWriteError(std::u16string_view path, FileStep step, std::error_code reason);

// Throws WriteError for a file that the program will not write, saying why in `why`.
[[noreturn]] void ThrowRefusal(std::u16string_view path, std::u16string_view why,
                               std::error_code reason);

// The operating system's own text for an error code.
std::u16string SystemErrorText(std::error_code reason);

// True when the program runs as root or as an elevated administrator.
bool RunsWithAdminRights();

// A refusal for lack of rights: access denied or operation not permitted.
bool IsAccessDenied(std::error_code reason);

// Tests stop a write between two of its steps (by killing the process) to show that nothing
// is lost; the writers name each step as they pass it. Nothing is called without a hook.
using FaultPointHook = std::function<void(std::string_view point)>;
void SetFaultPointHookForTesting(FaultPointHook hook);
void ReachFaultPoint(std::string_view point);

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
    // Writes all bytes at the end and puts them on disk; on failure the file is cut back to
    // its old length.
    void Append(std::string_view bytes);
    void Close();

  private:
    std::u16string path_;
    std::intptr_t handle_;
};

// Replaces the whole content of the file with the bytes. Where it can, the new content is
// written beside the file and moved over it in one step, so a failure leaves the old file
// whole; where the file cannot be replaced (a mount point, several hard links, a foreign
// owner), it is rewritten in place, with the old content kept in a recovery copy until the
// new one is on disk.
void ReplaceFileContent(std::u16string_view path, std::string_view bytes);

}  // namespace torvane
