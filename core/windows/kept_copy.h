#pragma once

// What a reset keeps of the file it replaces: "<path>.torvane-before-reset" beside it, one
// copy, which the next reset replaces and a restore puts back. It is read only when this
// program could have made it.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace torvane::windows {

// The copy's path as messages show it: “C:\...\hosts.torvane-before-reset”.
std::u16string KeptCopyShown(std::u16string_view path);

// The copy of one reset. Save() puts it in place, on disk, before the reset begins; an older
// copy keeps a second name ("<path>.torvane-before-reset-older") until Commit() says that the
// reset is done. A reset that fails (the object goes without Commit()) leaves the folder as it
// found it: the older copy back under its name, or no copy.
class KeptCopy {
  public:
    explicit KeptCopy(std::u16string_view path);
    ~KeptCopy();
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // Keeps the content: written under a new name in the folder, put on disk and moved into
    // place. Returns the error when the folder takes no new file from us, having changed
    // nothing; throws WriteError naming the path for any other failure.
    std::error_code Save(std::string_view content);
    void Commit();

  private:
    std::u16string_view path_;
    std::wstring kept_;
    std::wstring older_;
    bool saved_ = false;
    bool hasOlder_ = false;
    bool committed_ = false;
};

// Whether anything lies under the copy's name.
bool KeptCopyExists(std::u16string_view path);

// Removes the copy, for a reset that replaced no file and so keeps nothing. Returns the error
// when something stays under its name.
std::error_code DropKeptCopy(std::u16string_view path);

// The content of the copy, or nothing when there is none. A link (a reparse point), a folder,
// a device or a file with a second name is not read: WriteError says so, as it does for a copy
// that cannot be read.
std::optional<std::string> ReadKeptCopy(std::u16string_view path);

}  // namespace torvane::windows
