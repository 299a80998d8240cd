#pragma once

// The language of Torvane's messages. The messages are written in English, which is also the
// message id that gettext's catalogs (po/) translate; Simplified Chinese is the window's
// language and the catalog's. Where the text is chosen sits in one place: on Linux glibc's
// gettext reads the catalog installed beside the program, as the user's locale asks; on
// Windows the catalog is compiled into the program and chosen by the interface language.

#include <initializer_list>
#include <string>
#include <string_view>

namespace torvane {

enum class MessageLanguage { English, Chinese };

// The message whose English text is `english` (xgettext takes the calls of Tr as message ids),
// in the language this process shows its messages in: Chinese, the window's, until the program
// chooses otherwise.
std::u16string Tr(const char* english);

// The pattern with each %N$s replaced by the Nth argument (from 1) and %% by %: a translation
// may put the arguments in another order.
std::u16string Filled(std::u16string_view pattern,
                      std::initializer_list<std::u16string_view> arguments);

// The text in the quotation marks of the language: "text", or “text” in Chinese.
std::u16string InQuotes(std::u16string_view text);

// Messages from now on in this language, from the catalog compiled into the program: the
// window's Chinese, or the language a caller of the privileged writer asked for.
void UseMessageLanguage(MessageLanguage language);

// Messages from now on in the user's language: on Linux as glibc's gettext chooses it (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG; C, POSIX and a locale that is not installed read as English), on
// Windows by the user's interface language. Chinese where that is any Chinese, else English.
void UseUsersMessageLanguage();

// The language that Tr gives now.
MessageLanguage CurrentMessageLanguage();

}  // namespace torvane
