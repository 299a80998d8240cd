#include "file_names.h"

#include "file_access.h"
#include "file_io.h"
#include "message_language.h"

namespace torvane::windows {

std::wstring WidePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) {
        ThrowWriteError(path, FileStep::Open, ErrorOf(std::errc::invalid_argument));
    }
    return {path.begin(), path.end()};
}

std::wstring Sibling(const std::wstring& target, std::wstring_view suffix) {
    return target + std::wstring(suffix);
}

std::u16string Quoted(const std::wstring& name) {
    return InQuotes(std::u16string(name.begin(), name.end()));
}

}  // namespace torvane::windows
