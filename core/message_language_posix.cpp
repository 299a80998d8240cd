#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "message_language_system.h"

namespace torvane::system {

namespace {

constexpr const char* Domain = "torvane";

// The catalogs lie in share/locale beside the program's folder: /usr/bin/../share/locale when
// installed, the build tree's share/locale when run from it (the privileged writer, in
// libexec/torvane, never asks: its callers name the language).
std::string CatalogFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "/usr/share/locale";
    }
    return (program.parent_path().parent_path() / "share" / "locale").string();
}

}  // namespace

Choice UsersLanguage() {
    // A locale that is not installed leaves LC_MESSAGES at "C": English, as glibc has it. The
    // system's own texts in the messages, such as the reason of an error, come in the locale's
    // language too, in its encoding (LC_CTYPE), which on Linux is UTF-8.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    ::bindtextdomain(Domain, CatalogFolder().c_str());
    ::bind_textdomain_codeset(Domain, "UTF-8");
    return Choice::SystemGettext;
}

std::string Translate(const char* english) {
    return ::dgettext(Domain, english);
}

bool TranslatesToChinese() {
    // A message of the catalog's whose translation is Chinese wherever the catalog is used.
    constexpr const char* Probe = "The mapping was added!";
    return std::string_view(::dgettext(Domain, Probe)) != Probe;
}

}  // namespace torvane::system
