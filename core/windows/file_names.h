#pragma once

// Paths as Windows takes them, the names of this program's files beside the hosts file, and
// names as the messages show them.

#include <string>
#include <string_view>

namespace torvane::windows {

// The path for the wide-character calls. Throws WriteError for an embedded NUL, which would
// silently cut it short.
std::wstring WidePath(std::u16string_view path);

// A name beside the file: the file's own path with the suffix.
std::wstring Sibling(const std::wstring& target, std::wstring_view suffix);

// A file's name as the messages show it: “C:\WINDOWS\system32\drivers\etc\hosts.torvane-new”.
std::u16string Quoted(const std::wstring& name);

}  // namespace torvane::windows
