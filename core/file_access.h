#pragma once

// File operations that differ between operating systems. Every failure of a write throws
// WriteError, of a read ReadError.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "outcome_code.h"

namespace torvane {

enum class FileStep { Open, Lock, Write, Close };

// Builds the user-facing message for a failed step and throws it as WriteError. A refusal
// for lack of rights carries advice that fits: run with rights, or, when the program has them
// already, that the file is protected.
[[noreturn]] void ThrowWriteError(std::u16string_view path, FileStep step, std::error_code reason);

// Throws WriteError for a file that the program will not write, saying why in `why`.
[[noreturn]] void ThrowRefusal(std::u16string_view path, std::u16string_view why,
                               std::error_code reason, OutcomeCode code = OutcomeCode::WriteFailed);

// Throws WriteError for a reset that cannot leave the copy of an older reset behind without a
// copy of its own (`kept` names it): a restore would take that copy for this reset's.
[[noreturn]] void RefuseOverOlderCopy(std::u16string_view path, std::u16string_view kept,
                                      std::error_code reason);

// Throws WriteError for a kept copy (`kept` names it) that the program could not have made
// itself, and so will not read.
[[noreturn]] void RefuseForeignKeptCopy(std::u16string_view path, std::u16string_view kept);

// Throws ReadError for a file that could not be opened or read.
[[noreturn]] void ThrowReadError(std::u16string_view path, std::error_code reason);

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

// How long a write waits for a lock on the hosts file that another program holds, before it
// gives up with a message saying so and changes nothing. Copies of this program wait for each
// other as long as it takes; any user who may read the file can take a lock on it, so a lock
// of another program cannot be allowed to stall every write.
inline constexpr std::chrono::seconds ForeignLockWaitBound{5};
std::chrono::milliseconds ForeignLockWait();
// Tests shorten the wait so that waiting it out costs them little.
void SetForeignLockWaitForTesting(std::chrono::milliseconds wait);

// A file opened for appending under the writers' lock, created if missing. The lock is held
// until Close() or destruction, so other copies of the program wait their turn.
class AppendableFile {
  public:
    explicit AppendableFile(std::u16string_view path);
    ~AppendableFile();
    AppendableFile(const AppendableFile&) = delete;
    AppendableFile& operator=(const AppendableFile&) = delete;

    std::uint64_t Size();  // when it was opened, under the lock
    char LastByte();       // only when Size() > 0
    // Reads up to `size` bytes of the content from the offset, under the lock; fewer only at
    // the end, and none from a device.
    std::size_t Read(std::uint64_t offset, char* into, std::size_t size);
    // Writes all bytes at the end and puts them on disk; on failure the file is cut back to
    // its old length.
    void Append(std::string_view bytes);
    void Close();

  private:
    std::u16string path_;
    std::intptr_t handle_;
    std::uint64_t size_ = 0;
    bool regular_ = false;
};

// The whole content of a regular file, read without a lock, as the system's resolver reads it.
// Throws ReadError.
std::string ReadFileContent(std::u16string_view path);

// Replaces the whole content of the file with the bytes. Where it can, the new content is
// written beside the file and moved over it in one step, so a failure leaves the old file
// whole; where the file cannot be replaced (a mount point, several hard links, a foreign
// owner), it is rewritten in place, with the old content kept in a recovery copy until the
// new one is on disk.
void ReplaceFileContent(std::u16string_view path, std::string_view bytes);

// Replaces the content, as ReplaceFileContent does, with what `edit` makes of the content it
// had, read under the lock, so that no add made meanwhile is lost. When `edit` returns
// nothing, the file is left as it was.
using ContentEdit = std::function<std::optional<std::string>(std::string_view old)>;
void EditFileContent(std::u16string_view path, const ContentEdit& edit);

// The same with the new content as pieces in order, which may view the old content and stay
// valid until the write is done: a large file that a few lines changed is written as it was
// read, never copied whole on POSIX.
using ContentPieces = std::vector<std::string_view>;
using PiecesEdit = std::function<std::optional<ContentPieces>(std::string_view old)>;
void EditFileContentInPieces(std::u16string_view path, const PiecesEdit& edit);

// Beside a file, where its links end, the name under which a reset keeps the content that it
// replaces: "hosts.torvane-before-reset".
inline constexpr std::string_view KeptCopySuffix = ".torvane-before-reset";

// Where that copy is for the file at the path: beside the file that its links lead to.
std::u16string KeptCopyPath(std::u16string_view path);

// Replaces the content as ReplaceFileContent does, after keeping the content that it had,
// read under the lock, beside the file (KeptCopySuffix): with the file's owner and mode as far
// as the program may give them, and on disk before the replacement begins. One copy: an older
// one is replaced. Where the folder takes no new file from the program, the file is replaced
// without a copy, unless an older copy lies there, which a restore would take for this one:
// then nothing is written and WriteError says so.
// `beforeWrite`, when given, is called under the lock with the old content and the new one
// just before the file is written (the history records the change there); what it throws
// leaves the file as it was.
using BeforeReplace = std::function<void(std::string_view old, std::string_view bytes)>;
void ReplaceFileContentKeepingOld(std::u16string_view path, std::string_view bytes,
                                  const BeforeReplace& beforeWrite = {});

// Puts back, through the same replacement, the content that ReplaceFileContentKeepingOld
// kept, byte for byte; the copy stays until the next reset replaces it. Returns false, having
// written nothing, when there is no copy. A copy that the program could not have made itself
// (a link, not a regular file, a second name, on POSIX another owner) is not read: WriteError
// says so and nothing is written.
bool RestoreKeptContent(std::u16string_view path, const BeforeReplace& beforeWrite = {});

// The content that RestoreKeptContent would put back, read without a lock and without writing,
// for a dry run; nothing when there is no copy. The copy is trusted as RestoreKeptContent
// trusts it, except that on POSIX root's copy is read too: a restore without rights hands the
// change to the privileged writer, which takes it.
std::optional<std::string> ReadKeptContent(std::u16string_view path);

}  // namespace torvane
