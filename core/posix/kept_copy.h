#pragma once

// What a reset keeps of the file it replaces: "<name>.torvane-before-reset" beside it, one
// copy, which the next reset replaces and a restore puts back. In a privileged writer the copy
// is hostile input like the recovery copy: it is read only when this program could have made
// it.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "path_walk.h"

namespace torvane::posix {

// The copy's path as messages show it: “/etc/hosts.torvane-before-reset”.
std::u16string KeptCopyShown(const FileInFolder& where);

// The copy of one reset. Save() puts it in place, on disk, before the reset begins; an older
// copy keeps a second, hidden name (".<name>.torvane-before-reset-older") until Commit() says
// that the reset is done. A reset that fails (the object goes without Commit()) leaves the
// folder as it found it: the older copy back under its name, or no copy. After a crash both
// may stay; the next Save() removes the older one.
class KeptCopy {
  public:
    KeptCopy(std::u16string_view path, const FileInFolder& where) : path_(path), where_(where) {}
    ~KeptCopy();
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // Keeps the content, with st's owner and mode as far as we may give them: written under
    // the temporary name, synced, renamed into place and the folder synced. Returns the error
    // when the folder takes no new file from us (it is read-only or closed to us), having
    // changed nothing; throws WriteError naming the path for any other failure.
    std::error_code Save(const struct stat& st, std::string_view content);
    void Commit();

  private:
    std::u16string_view path_;
    const FileInFolder& where_;
    bool saved_ = false;
    bool older_ = false;  // an older copy waits under the hidden name
    bool committed_ = false;
};

// Whether anything lies under the copy's name.
bool KeptCopyExists(const FileInFolder& where);

// Removes whatever lies under the copy's name (a link itself, never what it leads to), for a
// reset that replaced no file and so keeps nothing. Returns the error when something stays.
std::error_code DropKeptCopy(const FileInFolder& where);

// Whose copy is read: ours, or for a dry run also root's, which the privileged writer would
// put back for a caller without rights.
enum class KeptCopyOwner { Self, SelfOrRoot };

// The content of the copy, or nothing when there is none. A copy that we could not have made
// (a link, not a regular file, a second name, another owner) is not read: WriteError says
// so, as it does for a copy that cannot be read.
std::optional<std::string> ReadKeptCopy(std::u16string_view path, const FileInFolder& where,
                                        KeptCopyOwner owner = KeptCopyOwner::Self);

}  // namespace torvane::posix
