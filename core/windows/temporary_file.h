#pragma once

// "<name>.torvane-new" beside the file: where new content is written before it is swapped in
// or renamed to the recovery copy. One name for every writer, since they take turns under the
// lock, so a writer killed meanwhile leaves at most this one file.

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "unique_handle.h"

namespace torvane::windows {

std::wstring TempFileName(const std::wstring& target);

// The temporary file beside the target, new and empty; not a link that somebody put there.
HANDLE CreateTempFile(const std::wstring& target);

// Writes the bytes to a new file of ours (the temporary file, the kept copy's first name),
// puts them on disk and closes it. Throws WriteError.
void WriteTempFile(std::u16string_view path, UniqueHandle& temp, std::string_view bytes);

// A reset killed after writing its new content beside the file leaves it under the one
// temporary name, which no live writer can be using while we hold the lock. Only our own file
// goes; anything else there is left alone.
void RemoveLeftoverTempFile(const std::wstring& target);

// Removes a file on scope exit unless told to keep it.
class RemoveUnlessKept {
  public:
    explicit RemoveUnlessKept(std::wstring name) : name_(std::move(name)) {}
    ~RemoveUnlessKept();
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void keep() { kept_ = true; }

  private:
    std::wstring name_;
    bool kept_ = false;
};

}  // namespace torvane::windows
