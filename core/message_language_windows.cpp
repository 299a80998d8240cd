#include <windows.h>

#include "message_language_system.h"

namespace torvane::system {

// Windows has no gettext: the catalog is compiled into the program, and the user's interface
// language (which Wine sets from LANG) chooses it.
Choice UsersLanguage() {
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_CHINESE ? Choice::Chinese
                                                                       : Choice::English;
}

std::string Translate(const char* english) {
    return english;
}

bool TranslatesToChinese() {
    return false;
}

}  // namespace torvane::system
