#include "change_author.h"

#include <windows.h>

#include <lmcons.h>

#include "code_page.h"

namespace torvane {

// The session's user: an elevated prompt runs as the same user, so no caller is to be found.
std::string ChangeAuthor() {
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(name, &size) || size == 0) {
        return "?";  // no name to be had
    }
    // The size counts the terminating NUL.
    return ToUtf8(std::u16string(name, name + size - 1));
}

}  // namespace torvane
