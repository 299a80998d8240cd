#pragma once

// The old content of a file that is rewritten in place waits in "<name>.torvane-recovery"
// beside it until the new content is on disk. A copy found there means that a rewrite never
// finished: the copy holds the old content, whole and on disk, and is put back before anything
// else is written.
//
// While such a rewrite runs, the file itself carries a mark, the extended attribute
// "user.torvane-rewriting", so that an add learns from the open file, without a look into the
// folder, that there is nothing to put back. Where the file system keeps no such attributes,
// every add looks for the copy; a reset always looks.

#include <string>
#include <string_view>

namespace torvane::posix {

// The hidden name beside the file under which a new file is written before it is renamed into
// place. One fixed name: a writer killed meanwhile leaves at most this one file, which the next
// write that needs the name removes first.
std::string TemporaryName(const std::string& name);

// Saves the file's content as its recovery copy, on disk. The copy appears under its name only
// once it is whole. Returns false when the folder takes no new file from us (it is read-only
// or closed to us), and throws WriteError for any other failure.
bool SaveRecoveryCopy(std::u16string_view path, int folder, const std::string& name, int fd);

// Whether an in-place rewrite of the file may have been left unfinished: the file carries the
// mark, or it cannot carry one.
bool MayHaveRecoveryCopy(int fd);

// Marks the file before its in-place rewrite begins, on disk. Throws WriteError.
void MarkRewriteStarted(std::u16string_view path, int fd);
void ClearRewriteMark(int fd);

// Puts back the content of a recovery copy beside the file, if there is one that we made, and
// removes the copy. Returns whether it did. A copy that we did not make (a link, a file of
// another user or with a second name) is left alone and never read. Any failure but "no such
// file" throws WriteError: the file may be cut short, so nothing may be written to it.
bool PutBackRecoveryCopy(std::u16string_view path, int folder, const std::string& name, int fd);

// Removes the recovery copy once the new content is on disk, then the file's mark.
void DropRecoveryCopy(int folder, const std::string& name, int fd);

}  // namespace torvane::posix
