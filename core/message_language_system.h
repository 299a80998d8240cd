#pragma once

// How this operating system chooses the user's language for messages (message_language.h).

#include <string>

namespace torvane::system {

enum class Choice {
    English,        // the user's language is not Chinese
    Chinese,        // the user's language is Chinese: the compiled-in catalog
    SystemGettext,  // glibc's gettext chooses, with the catalogs installed beside the program
};

// Sets up what the choice needs (the locale, the catalog's folder) and says what it is.
Choice UsersLanguage();

// The system's gettext's text for the English message id, UTF-8.
std::string Translate(const char* english);

// Whether the system's gettext translates into Chinese now.
bool TranslatesToChinese();

}  // namespace torvane::system
